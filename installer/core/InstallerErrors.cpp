#include "installer/core/InstallerErrors.h"

#include "installer/text/Text.h"

namespace kq {

void RaiseInstallError(std::initializer_list<std::string_view> parts, std::string detail) {
  throw EInstallError(Join(parts), std::move(detail));
}

namespace {

template <class Values>
std::string SayWith(const Language& language, TextId id, const Values& values,
                    std::pair<std::string_view, std::string_view> first = {}) {
  std::vector<std::pair<std::string_view, std::string_view>> filled;
  if (!first.first.empty()) filled.push_back(first);
  for (const auto& [key, value] : values) {
    const auto* text = std::get_if<std::string>(&value);
    filled.emplace_back(key,
                        text ? std::string_view(*text) : language.Text(std::get<TextId>(value)));
  }
  return FillPlaceholders(language.Text(id), filled);
}

// What `cause` says in the language: an install error its own words, a
// cancel the language's, any other failure its message or, with none, the
// language's plain words.
std::string CauseSaid(const std::exception_ptr& cause, const Language& language) {
  try {
    std::rethrow_exception(cause);
  } catch (const EInstallError& e) {
    return e.Said(language);
  } catch (const EInstallCancelled&) {
    return std::string(language.Text(TextId::InstallCancelled));
  } catch (const Exception& e) {
    return e.Message();
  } catch (...) {
    return std::string(language.Text(TextId::InstallFailed));
  }
}

}  // namespace

ESaidError::ESaidError(TextId id, std::span<const Value> values, std::string detail)
    : EInstallError(SayWith(English(), id, values), std::move(detail)), id_(id) {
  for (const auto& [key, value] : values) values_.emplace_back(key, value);
}

std::string ESaidError::SaidWith(const Language& language,
                                 std::pair<std::string_view, std::string_view> first) const {
  return SayWith(language, id_, values_, first);
}

void RaiseSaidError(TextId id, std::initializer_list<ESaidError::Value> values) {
  throw ESaidError(id, values);
}

EInstallNotUndone::EInstallNotUndone(std::exception_ptr cause)
    : EInstallError(Join({CauseSaid(cause, English()), " ", English().Text(TextId::NotUndone)})),
      cause_(std::move(cause)) {}

std::string EInstallNotUndone::Said(const Language& language) const {
  return Join({CauseSaid(cause_, language), " ", language.Text(TextId::NotUndone)});
}

void RaiseSetupDamaged(std::initializer_list<std::string_view> what) {
  throw ESetupDamaged(Join(what));
}

}  // namespace kq
