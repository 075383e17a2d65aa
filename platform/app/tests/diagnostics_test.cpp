// Where `:diagnostics <file>` writes and what it refuses: the report only
// ever makes a new regular file, so a FIFO can't hold the app, a link can't
// steer it elsewhere and nothing there is replaced.
#include "app_world.h"
#include "diagnostics.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as text. A file that can't be opened gives an empty string, so comparing
// with a non-empty text also shows that the file is there.
std::string contents(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A relative name is joined to the home folder, not to the folder the app was started in, and an
// absolute one stays as typed. Only a leading "~/" stands for home: "~kim/report.txt" becomes a
// folder literally named "~kim" inside it.
TEST(VornAppDiagnosticsFile, NamesAreTakenFromTheHomeFolder) {
  const fs::path home = "/home/kim";
  EXPECT_EQ(VornApp::reportFile("~/report.txt", home), home / "report.txt");
  EXPECT_EQ(VornApp::reportFile("report.txt", home), home / "report.txt");
  EXPECT_EQ(VornApp::reportFile("notes/report.txt", home), home / "notes/report.txt");
  EXPECT_EQ(VornApp::reportFile("/tmp/report.txt", home), fs::path("/tmp/report.txt"));
  EXPECT_EQ(VornApp::reportFile("~kim/report.txt", home), home / "~kim/report.txt");
}

TEST(VornAppDiagnosticsFile, OnlyANewFileIsWritten) {
  VornSharedTest::TempFolder folder;
  const fs::path root = folder.path();
  const auto made = root / "report.txt";
  EXPECT_EQ(VornApp::writeReport(made, "Vorn diagnostics\n"),
            "The diagnostics report is in " + made.string() + ": names and paths are left out, ready to paste.");
  EXPECT_EQ(contents(made), "Vorn diagnostics\n");

  // Opening a FIFO for writing waits until something reads it, so a writer that simply opened this
  // path would hang the test here.
  const auto fifo = root / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The link dangles: its target is never created. A check that follows links would find nothing
  // at this path and let the write through to the target.
  const auto link = root / "link";
  const auto pointed = root / "pointed-at";
  fs::create_symlink(pointed, link);
  const auto existing = root / "existing.txt";
  std::ofstream(existing) << "kept";
  // The report written above is among the taken names, so a second report under the same name is
  // refused too.
  for (const auto& taken : {made, fifo, link, existing})
    EXPECT_EQ(VornApp::writeReport(taken, "new report\n"),
              taken.string() + " is already there: nothing was written. Name a new file for the report.");
  EXPECT_EQ(contents(made), "Vorn diagnostics\n");
  EXPECT_EQ(contents(existing), "kept");
  EXPECT_FALSE(fs::exists(pointed));
  EXPECT_TRUE(fs::is_fifo(fifo));

  // The parent folder isn't created on the way; the system's own words for the error end up in the
  // message.
  const auto nowhere = root / "missing/report.txt";
  EXPECT_EQ(VornApp::writeReport(nowhere, "x"),
            "Couldn't write " + nowhere.string() + ": No such file or directory. Nothing was saved.");
}

}  // namespace

namespace VornKitTest {
namespace {

class VornAppDiagnostics : public ::testing::Test, public AppWorld {};

TEST_F(VornAppDiagnostics, TheDiagnosticsReportIsShownOrWrittenToAFile) {
  service.answer("agents.setup", {{"agents", Json::array()}});
  type("diagnostics");
  // Searching backwards from position 0 can match only at the start, so this checks a prefix and
  // leaves the rest of the report open.
  EXPECT_EQ(heard().rfind("Vorn diagnostics\n", 0), 0u);
  const auto file = folder.path() + "/report.txt";
  expectSaid({{"diagnostics " + file,
               "The diagnostics report is in " + file + ": names and paths are left out, ready to paste.\n"}});
  std::ifstream written(file);
  std::string first;
  std::getline(written, first);
  EXPECT_EQ(first, "Vorn diagnostics");
}

}  // namespace
}  // namespace VornKitTest
