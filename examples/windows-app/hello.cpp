// The program the example's setup file installs.
#include <cstdio>

int main() {
  std::puts("Hello from HelloApp 1.0.0");
  return 0;
}
