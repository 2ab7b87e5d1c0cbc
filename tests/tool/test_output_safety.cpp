// Output the tool cannot deliver is never lost in silence: a lost write to stdout ends the
// run with one line on stderr, and a frame is there whole or not at all, never written
// through whatever was planted at its name.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tool/ToolProcess.h"

namespace {

namespace fs = std::filesystem;

std::string LostLine(const std::string& what, int error) {
  return "tolvessa-sim: cannot write " + what + ": " + std::strerror(error) + "\n";
}

std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FrameNames(int count) {
  std::vector<std::string> names;
  for (int step = 0; step < count; ++step) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", step);
    names.push_back(name);
  }
  return names;
}

// A whole PNG: the signature first, the IEND chunk last.
bool IsWholePng(const std::string& bytes) {
  const std::string iend("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return bytes.starts_with("\x89PNG\r\n\x1a\n") && bytes.ends_with(iend);
}

// SIGPIPE ignored, as a shell or a service manager may leave it; the tool inherits that,
// so a closed pipe shows as a failed write instead of ending it.
class TSigpipeIgnored {
public:
  TSigpipeIgnored() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~TSigpipeIgnored() { std::signal(SIGPIPE, previous_); }

private:
  void (*previous_)(int);
};

// Where stdout goes: /dev/full, or a pipe whose reader has gone.
struct TSink {
  const char* Name;
  int Fd;
  int Error;  // what a write there fails with
};

class LostStdout : public ::testing::Test {
protected:
  void SetUp() override {
    devFull_ = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devFull_, 0);
    ASSERT_EQ(pipe2(pipe_, O_CLOEXEC), 0);
    close(pipe_[0]);
  }
  void TearDown() override {
    close(devFull_);
    close(pipe_[1]);
  }
  std::vector<TSink> Sinks() const {
    return {{"/dev/full", devFull_, ENOSPC}, {"a closed pipe", pipe_[1], EPIPE}};
  }

  TSigpipeIgnored ignored_;
  int devFull_ = -1;
  int pipe_[2] = {-1, -1};
};

TEST_F(LostStdout, EndsTheRunWithOneLineOnStderr) {
  const std::vector<std::string> runs[] = {
      {"--steps", "10"},  // all of it still buffered at the end
      {"--help"},
      {"--version"},
      {"--steps", "300", "--dump-every", "1", "--census-every", "1"},
  };
  for (const TSink& sink : Sinks()) {
    for (const auto& args : runs) {
      const TToolResult run = RunTool(args, sink.Fd);
      EXPECT_EQ(run.Status, 1) << sink.Name << " " << args[0];
      EXPECT_EQ(run.Err, LostLine("to stdout", sink.Error)) << sink.Name << " " << args[0];
    }
  }
}

TEST_F(LostStdout, StopsAtTheFirstLostWrite) {
  // The frames show how far the run got: the first full buffer of output is lost within
  // a few dozen steps, long before the last of a thousand.
  for (const TSink& sink : Sinks()) {
    const TTempDir frames;
    const TToolResult run = RunTool(
        {"--steps", "1000", "--dump-every", "1", "--frames", frames.String()}, sink.Fd);
    EXPECT_EQ(run.Status, 1) << sink.Name;
    EXPECT_EQ(run.Err, LostLine("to stdout", sink.Error)) << sink.Name;
    const auto written = std::distance(fs::directory_iterator(frames.Path()), {});
    EXPECT_GE(written, 1) << sink.Name;
    EXPECT_LT(written, 100) << sink.Name;
  }
}

// The folder holds frame-000000.png alone, a new regular file with a whole PNG in it.
void ExpectOneNewFrame(const fs::path& dir, const char* what) {
  EXPECT_EQ(Names(dir), FrameNames(1)) << what;
  const fs::path frame = dir / "frame-000000.png";
  if (!fs::is_regular_file(fs::symlink_status(frame))) {
    ADD_FAILURE() << what << ": the frame is not a regular file";
    return;
  }
  EXPECT_EQ(fs::hard_link_count(frame), 1u) << what;
  EXPECT_TRUE(IsWholePng(Contents(frame))) << what;
}

// Whatever sits at a frame's name is replaced as a name; nothing is written through to
// what a link points to.
TEST(PlantedFrameName, IsReplacedNeverWrittenThrough) {
  struct Case {
    const char* what;
    void (*plant)(const fs::path& outside, const fs::path& name);
  };
  const Case cases[] = {
      {"symbolic link", [](auto& outside, auto& name) { fs::create_symlink(outside, name); }},
      {"dangling symbolic link",
       [](auto& outside, auto& name) { fs::create_symlink(outside.string() + "-gone", name); }},
      {"hard link", [](auto& outside, auto& name) { fs::create_hard_link(outside, name); }},
      {"older frame", [](auto&, auto& name) { std::ofstream(name) << "old"; }},
  };
  for (const Case& c : cases) {
    const TTempDir dir, elsewhere;
    const fs::path outside = elsewhere.Path() / "keep";
    std::ofstream(outside) << "keep";
    c.plant(outside, dir.Path() / "frame-000000.png");

    const TToolResult run = RunTool({"--steps", "0", "--frames", dir.String()});
    EXPECT_EQ(run.Status, 0) << c.what << ": " << run.Err;
    ExpectOneNewFrame(dir.Path(), c.what);
    EXPECT_EQ(Contents(outside), "keep") << c.what;
    EXPECT_EQ(Names(elsewhere.Path()), std::vector<std::string>{"keep"}) << c.what;
  }
}

TEST(PlantedFrameName, AFifoIsReplacedNeverFed) {
  const TTempDir dir;
  const fs::path name = dir.Path() / "frame-000000.png";
  ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
  // With a reader holding it open, a write into the FIFO would not block but arrive here.
  const int reader = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const TToolResult run = RunTool({"--steps", "0", "--frames", dir.String()});
  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 0) << "the FIFO was written to";
  close(reader);
  EXPECT_EQ(run.Status, 0) << run.Err;
  ExpectOneNewFrame(dir.Path(), "FIFO");
}

// A frame that cannot be put in place is named on stderr, not in the trace, and leaves no
// part of itself behind.
TEST(FailedFrame, LeavesNothingBehind) {
  const TTempDir dir;
  fs::create_directory(dir.Path() / "frame-000002.png");
  const TToolResult run = RunTool({"--steps", "4", "--frames", dir.String()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, LostLine(dir.String() + "/frame-000002.png", EISDIR));
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(Names(dir.Path()), FrameNames(3));
  for (const std::string& name : FrameNames(2))
    EXPECT_TRUE(IsWholePng(Contents(dir.Path() / name))) << name;
}

// A closed pipe with SIGPIPE at its default ends the tool by that signal, as it ends any
// program in a pipeline: nothing on stderr.
TEST(ClosedPipe, EndsTheToolBySigpipeUnlessIgnored) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  const TToolResult run = RunTool({"--steps", "300", "--dump-every", "1"}, ends[1]);
  close(ends[1]);
  EXPECT_EQ(run.Status, -1);
  EXPECT_EQ(run.Err, "");
}

// The tool with the N-th call of one C library function failing with error.
TToolResult RunFailingOnce(const std::vector<std::string>& args, const char* function,
                           int call, int error) {
  return RunTool(args, -1,
                 {"LD_PRELOAD=" TOLVESSA_FAIL_ONCE,
                  "TOLVESSA_FAIL=" + std::string(function) + " " + std::to_string(call) + " " +
                      std::to_string(error)});
}

// One lost write to stdout is lost output, however well the writes after it go: the run
// stops there, named on stderr.
TEST(OneFailedCall, OfStdoutStopsTheRun) {
  struct Case {
    const char* function;
    int call;
    std::vector<std::string> args;
    bool stopsEarly;  // the run ends before its last block
  };
  const Case cases[] = {
      {"fputs", 5, {"--steps", "50", "--dump-every", "10"}, true},
      {"vfprintf", 5, {"--steps", "50", "--dump-every", "10"}, true},
      {"fputs", 1, {"--help"}, false},
      {"fputs", 1, {"--version"}, false},
      // All of the output still buffered, until the flush at the end.
      {"fflush", 1, {"--steps", "10"}, false},
  };
  for (const Case& c : cases) {
    const TToolResult run = RunFailingOnce(c.args, c.function, c.call, EIO);
    const std::string what = std::string(c.function) + " " + c.args[0];
    EXPECT_EQ(run.Status, 1) << what;
    EXPECT_EQ(run.Err, LostLine("to stdout", EIO)) << what;
    if (c.stopsEarly) {
      EXPECT_EQ(run.Out.find("step 50\n"), std::string::npos) << what;
    }
  }
}

// A file whose close fails, as on a network file system or at a quota, is lost: the run
// ends with it named, and neither it nor its temporary file is left.
TEST(OneFailedCall, OfCloseLosesTheFileAndStopsTheRun) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // DIR stands for the folder
    int call;
    const char* lost;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"the second frame", {"--steps", "3", "--frames", "DIR"}, 2, "frame-000001.png",
       FrameNames(1)},
      {"the census file", {"--steps", "0", "--census-tsv", "DIR/census.tsv"}, 1, "census.tsv",
       {}},
  };
  for (const Case& c : cases) {
    const TTempDir dir;
    std::vector<std::string> args = c.args;
    for (std::string& arg : args)
      if (arg.starts_with("DIR")) arg.replace(0, 3, dir.String());
    const TToolResult run = RunFailingOnce(args, "close", c.call, EDQUOT);
    EXPECT_EQ(run.Status, 1) << c.what;
    EXPECT_EQ(run.Err, LostLine(dir.String() + "/" + c.lost, EDQUOT)) << c.what;
    EXPECT_EQ(Names(dir.Path()), c.left) << c.what;
  }
}

// A file system of one page, full after the first few kilobytes.
class FullDisk : public ::testing::Test {
protected:
  void SetUp() override {
    if (mount("tmpfs", disk_.String().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4k") != 0)
      GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                   << "); that takes root with CAP_SYS_ADMIN";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.String().c_str(), MNT_DETACH);
  }

  TTempDir disk_;
  bool mounted_ = false;
};

TEST_F(FullDisk, StdoutEndsTheRunWithOneLineOnStderr) {
  const int out = open((disk_.Path() / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  const TToolResult run = RunTool({"--steps", "100", "--dump-every", "1"}, out);
  close(out);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, LostLine("to stdout", ENOSPC));
}

TEST_F(FullDisk, AFrameThatDoesNotFitLeavesNothingBehind) {
  const TToolResult run = RunTool({"--steps", "5", "--frames", disk_.String()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Out, "");
  // The frames before the one that did not fit are whole, and nothing else is there.
  const std::vector<std::string> names = Names(disk_.Path());
  const int kept = static_cast<int>(names.size());
  ASSERT_LT(kept, 6);
  EXPECT_EQ(names, FrameNames(kept));
  for (const std::string& name : names)
    EXPECT_TRUE(IsWholePng(Contents(disk_.Path() / name))) << name;
  EXPECT_EQ(run.Err, LostLine(disk_.String() + "/" + FrameNames(kept + 1).back(), ENOSPC));
}

}  // namespace
