// quillory-mcpb-write --bridge PATH --icon PNG --version V --out FILE
// Writes the Claude Desktop extension bundle at build and install time.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "desktop/mcp/bundle/mcpb_bundle.h"

// Exits with 2 for a wrong command line, 1 when the icon can't be read or the bundle can't be made
// or written, and 0 once the file is in place.
int main(int argc, char** argv) {
  using namespace quillory::desktop;
  std::map<std::string, std::string> args;
  // Takes the arguments as pairs of name and value; a repeated name keeps its last value.
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* key : {"--bridge", "--icon", "--version", "--out"}) {
    // argc counts the program's name, so whole pairs make it odd: four pairs give 9. An even argc
    // means a name was left without its value.
    if (!args.contains(key) || argc % 2 == 0) {
      std::fprintf(stderr, "usage: quillory-mcpb-write --bridge PATH --icon PNG --version V --out FILE\n");
      return 2;
    }
  }
  std::ifstream in(args["--icon"], std::ios::binary);
  std::vector<std::uint8_t> icon;
  if (in.is_open()) icon.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad() || icon.empty()) {
    std::fprintf(stderr, "quillory-mcpb-write: cannot read %s\n", args["--icon"].c_str());
    return 1;
  }
  const auto bundle = mcpb_bundle(mcpb_manifest({.bridge = args["--bridge"], .version = args["--version"]}), icon);
  if (!bundle) {
    std::fprintf(stderr, "quillory-mcpb-write: %s\n", bundle.error().display().c_str());
    return 1;
  }
  // Written aside and renamed, so a reader never sees half a bundle.
  const std::filesystem::path out = args["--out"];
  const auto part = std::filesystem::path(out).concat(".part");
  // A bare file name has no parent path, so the current folder stands in for it.
  std::filesystem::create_directories(out.parent_path().empty() ? "." : out.parent_path());
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bundle->data()), static_cast<std::streamsize>(bundle->size()));
    // Flushing here brings out a write error while the old bundle is still untouched; the end of
    // the block then closes the file before the rename.
    if (!file.flush()) {
      std::fprintf(stderr, "quillory-mcpb-write: cannot write %s\n", part.c_str());
      return 1;
    }
  }
  std::filesystem::rename(part, out);
  return 0;
}
