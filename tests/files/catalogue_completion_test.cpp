#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "files/result_catalogue.h"
#include "files/storage.h"
#include "support/index_fixture.h"
#include "support/temp_dir.h"

namespace zeph {
namespace {

using test::TempDir;

// A catalogue of eight slots in use followed by a sparse run of zero bytes
// up to a record count past 2^32: opening it must not take the count modulo
// 2^32 for a short catalogue and rewrite slots as free.
TEST(CatalogueCompletion, RecordCountsPastTwoToTheThirtyTwoKeepEverySlot) {
  const uint64_t records[] = {(uint64_t{1} << 32) + 3, uint64_t{1} << 32};
  for (const uint64_t count : records) {
    TempDir dir;
    std::string inUse;
    for (int slot = 1; slot <= 8; ++slot) inUse += test::catalogueRecord('Y', slot, "COLO", {}, 12);
    dir.write("Infotxt.DAT", inUse);
    const uint64_t size = count * kCatalogueRecordLength;
    if (::truncate(dir.file("Infotxt.DAT").c_str(), static_cast<off_t>(size)) != 0)
      GTEST_SKIP() << "no sparse file of " << size << " bytes here";

    PosixStorage storage(dir.path().string());
    EXPECT_FALSE(freeSlotScan(storage, "Infotxt.DAT").has_value()) << count << " records";
    EXPECT_EQ(std::filesystem::file_size(dir.file("Infotxt.DAT")), size);
    std::string head(inUse.size(), '\0');
    const FileHandle h = storage.open("Infotxt.DAT");
    head.resize(storage.read(h, 0, head.data(), head.size()));
    storage.close(h);
    EXPECT_EQ(head, inUse) << count << " records";
  }
}

}  // namespace
}  // namespace zeph
