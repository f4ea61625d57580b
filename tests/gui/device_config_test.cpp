// The configuration window with the real configuration control (found by its class id beside the
// program) over a recording camera network library: the control's language file, its callbacks
// reaching the library under the window's login, and what closing the window releases.
#include "config/device_config.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "config/control_library.h"
#include "platform/program_dir.h"
#include "platform/text.h"
#include "recording_kornetsdk.h"
#include "window_fixture.h"

namespace vla::config {
namespace {

using test::RecordingKorNetSdk;

// The login handle the window is given; library calls and the final Logout must carry it.
constexpr std::int32_t kLogin = 42;

DeviceConfigServices Services(RecordingKorNetSdk& sdk, std::string folder = platform::ProgramDirectory()) {
  // The library path's folder is where language files are looked up, as the calls below show.
  return DeviceConfigServices{sdk, std::move(folder), u"/opt/vla/lib/libkornetsdk.so", u"/program/"};
}

// Waits with the event loop's deferred deletions (a closed window deletes itself that way).
bool WaitFor(const std::function<bool()>& pred) {
  for (int i = 0; i < 4000 && !pred(); ++i) QTest::qWait(5);
  return pred();
}

// Checks a snapshot of the recorded calls.
bool Called(const RecordingKorNetSdk& sdk, const std::string& op) {
  const auto calls = sdk.Calls();
  return std::any_of(calls.begin(), calls.end(), [&](const test::KorNetCall& c) { return c.op == op; });
}

TEST(ControlLibrary, TheControlIsFoundByItsClassIdOnly) {
  std::string error;
  const VlaControlApi* api =
      FindControl(platform::ProgramDirectory(), "{5f52fb74-e5f4-4e51-bd02-65690be2a6e0}", &error);
  ASSERT_NE(api, nullptr) << error;
  EXPECT_STREQ(api->class_id, CDeviceConfigOcx::kClassId);
  // A second lookup gives the same table.
  EXPECT_EQ(FindControl(platform::ProgramDirectory(), CDeviceConfigOcx::kClassId, nullptr), api);
  EXPECT_EQ(FindControl(platform::ProgramDirectory(), "{00000000-0000-0000-0000-000000000000}", &error),
            nullptr);
  // An unknown class id gives null and an error saying no library has it.
  EXPECT_NE(error.find("no control library with class id"), std::string::npos);
}

TEST(ControlLibrary, AFileThatIsNoLibraryIsPassedOverWithItsReason) {
  test::ProgramDirectory dir;
  dir.WriteFile("libvlactl-broken.so", "not an ELF file");
  std::string error;
  EXPECT_EQ(FindControl(dir.path(), CDeviceConfigOcx::kClassId, &error), nullptr);
  // The error names the file that could not be loaded.
  EXPECT_NE(error.find("libvlactl-broken.so"), std::string::npos) << error;
}

// What the recording control library saw.
struct FakeCall {
  std::int32_t dispid;
  std::vector<VlaArg> args;
  // The text of a string argument, copied while the call was made.
  std::u16string text;
};

TEST(DeviceConfigWindow, MakesTheFiveDispatchCallsInTheirOrder) {
  RecordingKorNetSdk sdk;
  auto* window = new CDeviceConfig(Services(sdk, VLA_FAKE_CONTROL_DIR), kLogin);
  window->lang_file = u"102.lang";
  window->Create(nullptr);
  ASSERT_TRUE(window->Control().HasControl());
  // RTLD_NOLOAD returns a handle only for a library already loaded, which proves that finding the
  // control loaded it; dlclose below drops just this extra reference.
  void* library = ::dlopen(VLA_FAKE_CONTROL_DIR "libvlactl-fake.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "found by its class id, so loaded";
  using CallsFn = std::vector<FakeCall>* (*)();
  auto calls_fn = reinterpret_cast<CallsFn>(::dlsym(library, "FakeControlCalls"));
  ASSERT_NE(calls_fn, nullptr);
  const std::vector<FakeCall> calls = *calls_fn();
  ::dlclose(library);

  // The cast to the DeviceConfigSession base gives the address the window passes as user data,
  // which under multiple inheritance can differ from the window's own address.
  const auto session = reinterpret_cast<std::intptr_t>(static_cast<DeviceConfigSession*>(window));
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].dispid, 5);
  ASSERT_EQ(calls[0].args.size(), 1u);
  EXPECT_EQ(calls[0].args[0].type, VLA_ARG_BSTR);
  // A bare file name is resolved against the library's folder.
  EXPECT_EQ(calls[0].text, u"/opt/vla/lib/102.lang");
  const std::pair<std::int32_t, VlaParmCallback> callbacks[] = {{6, &GetParmBackCallFunc},
                                                                {7, &SetParmBackCallFunc}};
  for (std::size_t i = 0; i < 2; ++i) {
    const FakeCall& c = calls[1 + i];
    EXPECT_EQ(c.dispid, callbacks[i].first);
    ASSERT_EQ(c.args.size(), 2u);
    EXPECT_EQ(c.args[0].type, VLA_ARG_INT_PTR) << "a pointer travels pointer-sized";
    EXPECT_EQ(c.args[0].int_ptr, reinterpret_cast<std::intptr_t>(callbacks[i].second));
    EXPECT_EQ(c.args[1].type, VLA_ARG_INT_PTR);
    EXPECT_EQ(c.args[1].int_ptr, session) << "the window is the user data";
  }
  EXPECT_EQ(calls[3].dispid, 3);
  EXPECT_TRUE(calls[3].args.empty());
  EXPECT_EQ(calls[4].dispid, 12);
  ASSERT_EQ(calls[4].args.size(), 2u);
  EXPECT_EQ(calls[4].args[0].type, VLA_ARG_I4);
  EXPECT_EQ(calls[4].args[0].i4, 0);
  // Method 12 with 0 and 0 shows the first page.
  EXPECT_EQ(calls[4].args[1].i4, 0);
  delete window;
}

TEST(DeviceConfigWindow, HandsTheControlItsLanguageFileAndCallbacksAndStretchesIt) {
  RecordingKorNetSdk sdk;
  auto* window = new CDeviceConfig(Services(sdk), kLogin);
  QPointer<CDeviceConfig> watch(window);
  // The default language file.
  EXPECT_EQ(window->lang_file, u"101.lang");
  window->lang_file = u"";
  window->Create(nullptr);
  window->show();
  ASSERT_TRUE(window->Control().HasControl());
  EXPECT_EQ(window->LanguageFilePath(), u"/opt/vla/lib/101.lang")
      << "empty: 101.lang in the library's folder";
  // The control and its widget both fill the window.
  EXPECT_EQ(window->Control().geometry(), window->rect());
  EXPECT_EQ(window->Control().ControlWidget()->geometry(), window->rect());
  EXPECT_EQ(window->Control().ControlWidget()->objectName(), "1044");
  EXPECT_TRUE(window->windowTitle().isEmpty());

  // The control started and reads the device through the window's callbacks, under its login.
  ASSERT_TRUE(WaitFor([&] { return Called(sdk, "GetInfo"); }));
  for (const auto& call : sdk.Calls()) {
    // The channel calls and GetLastError are left out of the login check.
    if (call.op != "ChannelSend" && call.op != "CloseChannel" && call.op != "GetLastError") {
      EXPECT_EQ(call.login, kLogin);
    }
  }
  std::int32_t previous = -2;
  EXPECT_EQ(window->Control().ShowPage(4, 0, &previous), VLA_DISP_OK);
  EXPECT_EQ(previous, 0) << "dispatch 12 with 0 and 0 showed the first page";
  delete window;
}

TEST(DeviceConfigWindow, ClosingEndsTheControlThenTheChannelThenTheLogin) {
  // Escape and Return both close the window.
  for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
    RecordingKorNetSdk sdk;
    auto* window = new CDeviceConfig(Services(sdk), kLogin);
    QPointer<CDeviceConfig> watch(window);
    window->lang_file = u"100.lang";
    window->Create(nullptr);
    window->show();
    EXPECT_EQ(window->LanguageFilePath(), u"/opt/vla/lib/100.lang");
    // The control opened a channel (get type 35) and left it open.
    ASSERT_EQ(GetParmBackCallFunc(35, 0, nullptr, 0, static_cast<DeviceConfigSession*>(window)), 1);
    QTest::keyClick(window, static_cast<Qt::Key>(key));
    ASSERT_TRUE(WaitFor([&] { return watch.isNull(); })) << "the window deletes itself";
    const auto calls = sdk.Calls();
    // The last two calls are closing the control's channel 7 and then the logout under the
    // window's login.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].op, "CloseChannel");
    EXPECT_EQ(calls[calls.size() - 2].channel, 7);
    EXPECT_EQ(calls.back().op, "Logout");
    EXPECT_EQ(calls.back().login, kLogin);
  }
}

TEST(DeviceConfigWindow, WithoutItsControlTheWindowSaysSoAndStillEndsTheLogin) {
  RecordingKorNetSdk sdk;
  test::ProgramDirectory empty;
  auto* window = new CDeviceConfig(Services(sdk, empty.path()), kLogin);
  QPointer<CDeviceConfig> watch(window);
  window->Create(nullptr);
  window->show();
  EXPECT_FALSE(window->Control().HasControl());
  auto* label = window->findChild<QLabel*>(QStringLiteral("missingControl"));
  ASSERT_NE(label, nullptr);
  // With no control, no language file is loaded, so the label shows its key.
  EXPECT_TRUE(label->text().contains("ConfigControlMissing"));  // no language file loaded here
  window->close();
  ASSERT_TRUE(WaitFor([&] { return watch.isNull(); }));
  ASSERT_FALSE(sdk.Calls().empty());
  // Even without a control, closing still ends the login.
  EXPECT_EQ(sdk.Calls().back().op, "Logout");
}

}  // namespace
}  // namespace vla::config
