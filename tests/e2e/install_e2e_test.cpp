// The program installed: cmake --install into a temporary prefix, then what was installed runs
// from there (the window program's --help and an offscreen start, the CLI's search of the installed
// simulator on loopback), the desktop entry and metainfo pass their validators, and an edited
// lang.ini survives a reinstall. cpack builds a .deb whose dependencies come from the binaries and
// whose programs run from its unpacked tree.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim_launcher.h"

namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int exit_code = -1;
  std::string out;  // standard output and standard error
};

std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a command line through the shell, bounded in time, with its output (and unless told
// otherwise its standard error) collected.
CommandResult RunCommand(const std::string& command, const char* stderr_to = "&1") {
  CommandResult result;
  std::FILE* pipe = ::popen(("timeout -k 5 180 " + command + " 2>" + stderr_to).c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int status = ::pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

int CountLines(const std::string& text) {
  int lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vla-install-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch_ = pattern;
    prefix_ = scratch_ / "prefix";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  CommandResult Install() {
    return RunCommand(Quoted(VLA_CMAKE_COMMAND) + " --install " + Quoted(VLA_BUILD_DIR) + " --prefix " +
                      Quoted(prefix_.string()));
  }
  fs::path Pkg() const { return prefix_ / "lib" / "vlassistant"; }
  fs::path LangIni() const { return prefix_ / "etc" / "vlassistant" / "lang.ini"; }

  fs::path scratch_;
  fs::path prefix_;
};

TEST_F(Installed, ProgramsRunFromThePrefixWithTheirLibrariesLanguagesAndDesktopFiles) {
  const CommandResult install = Install();
  ASSERT_EQ(install.exit_code, 0) << install.out;

  // Programs in the package folder with links in bin/; lang.ini reached through the folder's link.
  for (const char* program : {"vlassistant", "vlassistant-cli", "vla-sim", "vla-mkimage"}) {
    const fs::path link = prefix_ / "bin" / program;
    ASSERT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_TRUE(fs::equivalent(link, Pkg() / program)) << program;
  }
  for (const char* file : {"libdecNetLib.so", "libkorupsesdk.so", "libkornetsdk.so", "libDVR_NET_SDK.so",
                           "libvlactl-config.so", "100.lang", "101.lang", "en.po", "zh-cn.po"}) {
    EXPECT_TRUE(fs::is_regular_file(Pkg() / file)) << file;
  }
  ASSERT_TRUE(fs::is_symlink(Pkg() / "lang.ini"));
  ASSERT_TRUE(fs::is_regular_file(LangIni()));
  EXPECT_TRUE(fs::equivalent(Pkg() / "lang.ini", LangIni()));
  const fs::path icons = prefix_ / "share" / "icons" / "hicolor";
  for (const char* icon : {"16x16/apps/vlassistant.png", "48x48/apps/vlassistant.png",
                           "256x256/apps/vlassistant.png", "scalable/apps/vlassistant.svg"}) {
    EXPECT_TRUE(fs::is_regular_file(icons / icon)) << icon;
  }

  // The desktop entry and the metainfo pass their validators.
  const fs::path desktop = prefix_ / "share" / "applications" / "net.vlassistant.VLAssistant.desktop";
  const CommandResult desktop_check = RunCommand("desktop-file-validate " + Quoted(desktop.string()));
  EXPECT_EQ(desktop_check.exit_code, 0) << desktop_check.out;
  EXPECT_EQ(desktop_check.out, "");
  const fs::path metainfo = prefix_ / "share" / "metainfo" / "net.vlassistant.VLAssistant.metainfo.xml";
  const CommandResult metainfo_check =
      RunCommand("appstreamcli validate --no-net " + Quoted(metainfo.string()));
  EXPECT_EQ(metainfo_check.exit_code, 0) << metainfo_check.out;

  // --help of the window program.
  const CommandResult help = RunCommand(Quoted((prefix_ / "bin" / "vlassistant").string()) + " --help");
  EXPECT_EQ(help.exit_code, 0) << help.out;
  EXPECT_EQ(help.out.rfind("Usage: vlassistant", 0), 0u) << help.out;

  // A search on loopback with the installed CLI, against the installed simulator.
  ::setenv("VLA_SIM", (prefix_ / "bin" / "vla-sim").c_str(), 1);
  vla::test::SimLauncher sim({"--devices", "12"});
  ::unsetenv("VLA_SIM");
  ASSERT_TRUE(sim.ready()) << sim.failure();
  sim.apply_environment();
  const std::string cli = Quoted((prefix_ / "bin" / "vlassistant-cli").string());
  const CommandResult csv = RunCommand(cli + " search --scope loopback --format csv", "/dev/null");
  ASSERT_EQ(csv.exit_code, 0) << csv.out;
  EXPECT_EQ(CountLines(csv.out), 1 + 12) << csv.out;  // the header and one line per device

  // The window program starts from the prefix, searches and saves its picture.
  const fs::path shot = scratch_ / "window.png";
  const CommandResult window =
      RunCommand("env QT_QPA_PLATFORM=offscreen " + Quoted((prefix_ / "bin" / "vlassistant").string()) +
                 " --scope loopback --screenshot " + Quoted(shot.string()));
  EXPECT_EQ(window.exit_code, 0) << window.out;
  EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0u, 1000u);

  // The language comes from lang.ini in the configuration folder, and a reinstall keeps it.
  WriteFile(LangIni(), "zh-cn\n");
  const CommandResult chinese = RunCommand(cli + " search --scope loopback");
  ASSERT_EQ(chinese.exit_code, 0) << chinese.out;
  EXPECT_NE(chinese.out.find("IP 地址"), std::string::npos) << chinese.out;
  const CommandResult reinstall = Install();
  ASSERT_EQ(reinstall.exit_code, 0) << reinstall.out;
  EXPECT_EQ(ReadFile(LangIni()), "zh-cn\n");
  EXPECT_TRUE(fs::equivalent(Pkg() / "lang.ini", LangIni()));
}

TEST_F(Installed, DebianPackageTakesItsDependenciesFromTheBinariesAndRunsUnpacked) {
  const CommandResult package = RunCommand(Quoted(VLA_CPACK_COMMAND) + " -G DEB --config " +
                                           Quoted(std::string(VLA_BUILD_DIR) + "/CPackConfig.cmake") +
                                           " -B " + Quoted((scratch_ / "deb").string()));
  ASSERT_EQ(package.exit_code, 0) << package.out;
  fs::path deb;
  for (const auto& entry : fs::directory_iterator(scratch_ / "deb")) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << package.out;
  const std::string quoted_deb = Quoted(deb.string());

  const CommandResult depends = RunCommand("dpkg-deb -f " + quoted_deb + " Depends");
  ASSERT_EQ(depends.exit_code, 0) << depends.out;
  for (const char* library :
       {"libc6", "libstdc++6", "libqt6widgets6", "libqt6gui6", "libqt6core6", "libssl3"}) {
    EXPECT_NE(depends.out.find(library), std::string::npos) << library << " missing from: " << depends.out;
  }
  const CommandResult conffiles = RunCommand("dpkg-deb -I " + quoted_deb + " conffiles");
  EXPECT_EQ(conffiles.out, "/etc/vlassistant/lang.ini\n");

  const CommandResult contents = RunCommand("dpkg-deb -c " + quoted_deb);
  for (const char* entry :
       {"./usr/lib/vlassistant/vlassistant", "./usr/lib/vlassistant/libdecNetLib.so",
        "./usr/bin/vlassistant -> ../lib/vlassistant/vlassistant",
        "./usr/lib/vlassistant/lang.ini -> ../../../etc/vlassistant/lang.ini", "./etc/vlassistant/lang.ini",
        "./usr/share/applications/net.vlassistant.VLAssistant.desktop",
        "./usr/share/icons/hicolor/scalable/apps/vlassistant.svg",
        "./usr/share/metainfo/net.vlassistant.VLAssistant.metainfo.xml"}) {
    EXPECT_NE(contents.out.find(entry), std::string::npos) << entry;
  }
  EXPECT_EQ(contents.out.find("/usr/local"), std::string::npos) << contents.out;

  // Unpacked anywhere, the programs find their libraries and language files.
  const fs::path root = scratch_ / "root";
  ASSERT_EQ(RunCommand("dpkg-deb -x " + quoted_deb + " " + Quoted(root.string())).exit_code, 0);
  const CommandResult version =
      RunCommand(Quoted((root / "usr" / "bin" / "vlassistant-cli").string()) + " --version");
  EXPECT_EQ(version.exit_code, 0) << version.out;
  const CommandResult help = RunCommand(Quoted((root / "usr" / "bin" / "vlassistant").string()) + " --help");
  EXPECT_EQ(help.exit_code, 0) << help.out;
  EXPECT_TRUE(fs::equivalent(root / "usr" / "lib" / "vlassistant" / "lang.ini",
                             root / "etc" / "vlassistant" / "lang.ini"));
}

}  // namespace
