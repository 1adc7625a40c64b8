#include <engine/core/Runtime.hpp>

int main() {
  engine::Runtime runtime({});
  return 0;
}
