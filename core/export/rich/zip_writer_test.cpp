#include "core/zip/zip_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/export/rich/rich_test_support.h"

namespace quillory {
namespace {

// Other tools read a name as CP437 unless the entry's UTF-8 flag is set, so a
// name outside ASCII must carry the flag to read back as written.
TEST(ZipWriterTest, NamesReadBackInOutsideToolsAsWritten) {
  const std::string names[] = {"stack-0001/notes.md", "notes é😀.md", "attachments/ünïcode"};
  ZipWriter zip;
  for (const std::string& name : names) ASSERT_TRUE(zip.add(name, std::string_view("text")));
  auto bytes = zip.finish();
  ASSERT_TRUE(bytes) << bytes.error().display();
  const rich_test::ZipFile file(bytes->span());
  EXPECT_EQ(file.python_names(), "stack-0001/notes.md\nnotes é😀.md\nattachments/ünïcode\n");
  EXPECT_NE(file.test().find("No errors detected"), std::string::npos) << file.test();
}

}  // namespace
}  // namespace quillory
