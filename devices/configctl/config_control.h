// The configuration control: the pages of a camera-library device's settings (information,
// network, video encoding, date and time, users), read and written through the two parameter
// callbacks its host hands it. Its host drives it through five dispatch methods:
//   5  (text)              the path of the ".lang" file with the control's texts
//   6  (callback, user)    the get callback and its user data (pointer-sized values)
//   7  (callback, user)    the set callback and its user data
//   3  ()                  start: read the device and show its values
//   12 (page, reserved)    show a page (0 information ... 4 users); returns the page shown
//                          before, -1 (and nothing changes) for a page that does not exist
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "callback_worker.h"
#include "control_texts.h"
#include "kornet_config.h"
#include "vla_control.h"

class QLabel;
class QListWidget;
class QStackedWidget;
class QTimer;

namespace vla::configctl {

class Page;

class ConfigControl final : public QWidget {
 public:
  static constexpr int kPageCount = 5;
  enum PageIndex { kInformation = 0, kNetwork, kVideo, kTime, kUsers };

  ConfigControl(QWidget* parent, int control_id);
  ~ConfigControl() override;

  // The dispatch methods (UI thread).
  std::int32_t Invoke(std::int32_t dispid, const VlaArg* args, std::uint32_t count, VlaArg* result);
  void SetLanguageFile(const std::string& path);
  void SetGetCallback(VlaParmCallback callback, void* user);
  void SetSetCallback(VlaParmCallback callback, void* user);
  void Start();
  int ShowPage(int index);

  // What the pages use.
  QString Tr(const char* key) const;
  bool Connected() const { return get_ != nullptr && set_ != nullptr; }
  // Reads a block through the get callback (on the worker thread); done(ok, bytes) on the UI thread.
  void ReadBlock(std::uint32_t type, std::int32_t channel, std::uint32_t size,
                 std::function<void(bool, const std::vector<std::uint8_t>&)> done);
  // Writes a block through the set callback; done(ok) on the UI thread.
  void WriteBlock(std::uint32_t type, std::int32_t channel, std::vector<std::uint8_t> bytes,
                  std::function<void(bool)> done);
  void ShowStatus(const QString& text, bool error);
  void SetChannelCount(std::uint32_t count);
  std::uint32_t ChannelCount() const { return channel_count_; }

  int CurrentPage() const;
  Page* PageAt(int index) const;
  QString StatusText() const;
  // Calls to the host not yet answered.
  int PendingCalls() const { return worker_.Pending(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Retranslate();
  void OnTick();

  ControlTexts texts_;
  VlaParmCallback get_ = nullptr;
  VlaParmCallback set_ = nullptr;
  void* get_user_ = nullptr;
  void* set_user_ = nullptr;
  std::uint32_t channel_count_ = 1;
  bool started_ = false;

  QListWidget* page_list_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* tick_ = nullptr;
  std::vector<Page*> page_widgets_;
  CallbackWorker worker_;  // last: stopped first, before the pages it reports to go
};

}  // namespace vla::configctl
