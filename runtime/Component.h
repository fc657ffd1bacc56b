// Base of non-visual components: an owner, a name, a tag, and the list of
// published properties by name and type that a streaming system would use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kq {

struct PublishedProperty {
  std::string name;
  std::string type;
};

class TComponent {
 public:
  explicit TComponent(TComponent* owner = nullptr) : owner_(owner) {}
  virtual ~TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }

  std::string Name;
  int32_t Tag = 0;

  // The published properties in declaration order, the inherited ones first.
  virtual std::vector<PublishedProperty> PublishedProperties() const {
    return {{"Name", "TComponentName"}, {"Tag", "Integer"}};
  }

 private:
  TComponent* owner_;
};

}  // namespace kq
