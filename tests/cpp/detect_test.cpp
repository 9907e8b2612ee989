// Format detection: each reader's content test, their order, the name fallback and the file
// and directory rules.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "readers/detect.hpp"
#include "readers/wlf/detect.hpp"

namespace wavesift {
namespace {

using Bytes = std::vector<uint8_t>;
using Format = std::optional<TraceFormat>;

Bytes text(std::string_view s) {
  return {s.begin(), s.end()};
}

// Copies put into head at offset at, first growing head with zero bytes if it is too short:
// with({0xfe}, 16, {0}) is 0xfe, fifteen zeros and a zero at 16, 17 bytes.
Bytes with(Bytes head, size_t at, std::initializer_list<uint8_t> put) {
  if (head.size() < at + put.size()) head.resize(at + put.size());
  std::copy(put.begin(), put.end(), head.begin() + at);
  return head;
}

Bytes cut(Bytes b, size_t size) {
  // Truncates, or pads with zeros, to size bytes.
  b.resize(size);
  return b;
}

// A page of VCD text: "#0\n#" also reads as a WLF header's used length, 0x0a23.
Bytes vcd_text_head() {
  Bytes b = text("#0\n#1\n");
  // Padded with newlines to a full head, so only whitespace follows the times.
  b.resize(kDetectHeadSize, '\n');
  return b;
}

// An FST header block's type and section length.
Bytes fst_header(uint64_t length) {
  // Nine bytes: a zero type byte, then the length in 8 big-endian bytes, so 329 ends in 0x01 0x49
  // and cut(..., 8) loses the last length byte.
  Bytes b{0};
  for (int shift = 56; shift >= 0; shift -= 8)
    b.push_back(static_cast<uint8_t>(length >> shift));
  return b;
}

// The first kDetectHeadSize bytes of a WLF header page with the given used length.
Bytes wlf_head(uint16_t used) {
  // The used length goes big-endian into bytes 2 and 3 of an otherwise zero head.
  return with(Bytes(kDetectHeadSize), 2,
              {static_cast<uint8_t>(used >> 8), static_cast<uint8_t>(used)});
}

// The cases below treat 8192 as a WLF page: the file must be a whole number of pages, at least
// one, and the used length lies between 40 and the page size.
constexpr uint64_t kPage = 8192;
constexpr uint64_t kHeadOnly = UINT64_MAX; // the file is the head and nothing more

// One detection: head is what the reader sees, size the whole file's length (kHeadOnly for
// head.size()), path the name used when no mark matches.
struct Case {
  const char *what;
  Bytes head;
  uint64_t size;
  std::string path;
  Format expected;
};

TEST(Detect, ContentFirstThenName) {
  // Content marks beat the name: gzip under x.fst is VcdGz. Without a mark the last suffix
  // decides, case-insensitively, and only when a non-dot name comes before it, so a..vcd counts
  // but ..vcd and dir/.vcd do not.
  const Case cases[] = {
      // Each reader's mark, under a name that says otherwise or nothing.
      {"gzip", {0x1f, 0x8b, 8}, kHeadOnly, "x.fst", TraceFormat::VcdGz},
      {"FST header", fst_header(329), kHeadOnly, "x.vcd", TraceFormat::Fst},
      {"FST header, other length", fst_header(330), kHeadOnly, "x", std::nullopt},
      {"FST header, length cut short", cut(fst_header(329), 8), kHeadOnly, "x", std::nullopt},
      {"FST gzip wrapper", with({0xfe}, 16, {0}), kHeadOnly, "x", TraceFormat::Fst},
      {"FST gzip wrapper, cut short", with({0xfe}, 15, {0}), kHeadOnly, "x", std::nullopt},
      {"FSDB older", with({}, 4, {0xfd, 0xe0, 0x99, 0xc1}), kHeadOnly, "x", TraceFormat::Fsdb},
      {"FSDB newer", with({}, 4, {0x1c, 0x3e, 0xd9, 0x48}), kHeadOnly, "x", TraceFormat::Fsdb},
      {"FSDB magic at 0", {0x1c, 0x3e, 0xd9, 0x48, 0, 0, 0, 0}, kHeadOnly, "x", std::nullopt},
      {"VPD", {0x78, 0x56, 0x34, 0x12}, kHeadOnly, "x.wlf", TraceFormat::Vpd},
      {"VPD big-endian", {0x12, 0x34, 0x56, 0x78}, kHeadOnly, "x", std::nullopt},
      {"SHM", {0xa1, 0x95, 0x11, 0xbf}, kHeadOnly, "x.vcd", TraceFormat::Shm},
      {"WLF", wlf_head(100), 2 * kPage, "x.vcd", TraceFormat::Wlf},
      {"WLF, one page", wlf_head(100), kPage, "x", TraceFormat::Wlf},
      {"WLF, least used length", wlf_head(40), kPage, "x", TraceFormat::Wlf},
      {"WLF, used length too small", wlf_head(39), kPage, "x", std::nullopt},
      {"WLF, whole page used", wlf_head(8192), kPage, "x", TraceFormat::Wlf},
      {"WLF, used length past the page", wlf_head(8193), kPage, "x", std::nullopt},
      {"WLF, part page", wlf_head(100), 2 * kPage + 1, "x", std::nullopt},
      {"WLF, shorter than a page", wlf_head(100), kHeadOnly, "x", std::nullopt},
      // VCD text: a whole lowercase keyword or a time, after any whitespace.
      {"keyword", text("$date\n  today\n$end"), kHeadOnly, "x.fst", TraceFormat::Vcd},
      {"time after whitespace", text(" \t\r\n\f\v#0\n"), kHeadOnly, "x", TraceFormat::Vcd},
      {"keyword then $", text("$enddefinitions$end"), kHeadOnly, "x", TraceFormat::Vcd},
      {"keyword at the end", text("$var"), kHeadOnly, "x", TraceFormat::Vcd},
      {"keyword with a capital", text("$Date"), kHeadOnly, "x", std::nullopt},
      {"keyword with a digit", text("$var2 "), kHeadOnly, "x", std::nullopt},
      {"keyword with _", text("$var_x "), kHeadOnly, "x", std::nullopt},
      {"lone $", text("$ date"), kHeadOnly, "x", std::nullopt},
      {"# without digit", text("#x"), kHeadOnly, "x", std::nullopt},
      {"# at the end", text("  #"), kHeadOnly, "x", std::nullopt},
      {"NUL after a keyword", with(text("$date "), 100, {0}), kHeadOnly, "x", std::nullopt},
      {"prose", text("hello, world\n"), kHeadOnly, "notes.txt", std::nullopt},
      {"VCD text that fits WLF too", vcd_text_head(), kPage, "x.wlf", TraceFormat::Vcd},
      // The name decides only without a mark; an empty file is VCD only.
      {"empty .vcd", {}, 0, "dir/trace.vcd", TraceFormat::Vcd},
      {"upper-case suffix", {}, 0, "TRACE.VCD", TraceFormat::Vcd},
      {"empty .fst", {}, 0, "x.fst", std::nullopt},
      {"empty .vcd.gz", {}, 0, "x.vcd.gz", TraceFormat::VcdGz},
      {"zeros .vcd.gz", Bytes(kDetectHeadSize), kPage, "X.VCD.GZ", TraceFormat::VcdGz},
      {"zeros .fst", Bytes(kDetectHeadSize), kPage, "x.fst", TraceFormat::Fst},
      {"zeros .fsdb", Bytes(kDetectHeadSize), kPage, "x.fsdb", TraceFormat::Fsdb},
      {"zeros .vpd", Bytes(kDetectHeadSize), kPage, "x.vpd", TraceFormat::Vpd},
      {"zeros .wlf", Bytes(kDetectHeadSize), kPage, "x.wlf", TraceFormat::Wlf},
      {"zeros .dsn", Bytes(kDetectHeadSize), kPage, "x.dsn", TraceFormat::Shm},
      {"zeros .trn", Bytes(kDetectHeadSize), kPage, "x.trn", TraceFormat::Shm},
      {"zeros .shm", Bytes(kDetectHeadSize), kPage, "x.shm", TraceFormat::Shm},
      {"hidden file", {}, 0, "dir/.vcd", std::nullopt},
      {"only dots before the suffix", {}, 0, "..vcd", std::nullopt},
      {"two dots", {}, 0, "a..vcd", TraceFormat::Vcd},
      {"suffix of the folder", Bytes(kDetectHeadSize), kPage, "dir.fst/trace", std::nullopt},
      {"suffix not last", Bytes(kDetectHeadSize), kPage, "x.fst.bak", std::nullopt},
      {"unknown suffix", Bytes(kDetectHeadSize), kPage, "x.bin", std::nullopt},
  };
  // The padded VCD text passes the WLF test at one page, so the case expecting Vcd for it under
  // x.wlf pins which of the two wins.
  ASSERT_TRUE(wlf::looks_like_wlf(vcd_text_head(), kPage)); // the overlap the order settles
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // kHeadOnly stands for a file exactly as long as its head.
    const uint64_t size = c.size == kHeadOnly ? c.head.size() : c.size;
    EXPECT_EQ(detect_format(c.head, size, c.path), c.expected);
  }
}

TEST(Detect, FormatNames) {
  // format_name gives each format's lowercase suffix, with vcd.gz for gzip VCD.
  const std::pair<TraceFormat, std::string_view> names[] = {
      {TraceFormat::Vcd, "vcd"},   {TraceFormat::VcdGz, "vcd.gz"}, {TraceFormat::Fst, "fst"},
      {TraceFormat::Fsdb, "fsdb"}, {TraceFormat::Vpd, "vpd"},      {TraceFormat::Wlf, "wlf"},
      {TraceFormat::Shm, "shm"},
  };
  for (const auto &[format, name] : names)
    EXPECT_EQ(format_name(format), name);
}

// Each test gets a fresh directory under /tmp, made by mkdtemp and removed with everything in it
// after the test.
class DetectFile : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the XXXXXX, so the template must be a writable array.
    char tmpl[] = "/tmp/detect_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes the bytes to name inside the directory and returns the full path.
  std::string write(const std::string &name, const Bytes &bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  std::string dir_;
};

TEST_F(DetectFile, ReadsTheHeadAndTheWholeSize) {
  // Two WLF pages: the size that decides is the file's, beyond the head that is read.
  Bytes pages = wlf_head(100);
  // wlf_head(100) padded with zeros to two pages: only the head is read, but the size that passes
  // the page rule is the file's.
  pages.resize(2 * kPage);
  EXPECT_EQ(detect_file_format(write("trace.bin", pages)).format, TraceFormat::Wlf);
  // One more byte makes the size 16385, not a whole number of pages.
  pages.push_back(0);
  EXPECT_EQ(detect_file_format(write("more.bin", pages)).format, std::nullopt);
  EXPECT_EQ(detect_file_format(write("empty.vcd", {})).format, TraceFormat::Vcd);
  const DetectedFormat unknown = detect_file_format(write("notes.txt", text("hello")));
  EXPECT_EQ(unknown.format, std::nullopt);
  // An unknown format is not an OS failure: os_error stays 0.
  EXPECT_EQ(unknown.os_error, 0);
}

TEST_F(DetectFile, DirectoryIsShmAndFailuresCarryTheErrno) {
  // A directory, with or without a trailing slash, is taken as SHM.
  EXPECT_EQ(detect_file_format(dir_).format, TraceFormat::Shm);
  EXPECT_EQ(detect_file_format(dir_ + "/").format, TraceFormat::Shm);

  const DetectedFormat missing = detect_file_format(dir_ + "/missing.vcd");
  EXPECT_EQ(missing.format, std::nullopt);
  EXPECT_EQ(missing.os_error, ENOENT);
  // A NUL byte cuts the path short for the system: here it would name the directory.
  const DetectedFormat cut = detect_file_format(dir_ + std::string("\0/x.vcd", 7));
  EXPECT_EQ(cut.format, std::nullopt);
  EXPECT_EQ(cut.os_error, EINVAL);
}

} // namespace
} // namespace wavesift
