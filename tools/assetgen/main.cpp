#include <cstdio>
#include <filesystem>

// Writes the resource directory given as the only argument.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: assetgen OUTPUT_DIR\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  return 0;
}
