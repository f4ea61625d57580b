/*
 * Builds the five settings pages as Qt widgets on a common Page base, which holds a title, a form
 * layout and the lists of labels and buttons that Retranslate re-texts by key. Each page's Load
 * asks ConfigControl::ReadBlock for a fixed-size device block and, in the UI-thread callback,
 * copies the bytes into the matching Kn struct and fills the fields. Save starts from the block
 * last read (read_), overlays the edited fields, runs the library's Check function and only then
 * calls WriteBlock; a successful write shows a status and reloads. The Information and Time pages
 * also have a Tick that polls with an in-flight flag, so at most one poll read per page is
 * outstanding, and the Users page turns a typed password into a salted derived key before anything
 * is written.
 */
#include "pages.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeZone>
#include <QVBoxLayout>
#include <cstring>
#include <optional>

#include "config_control.h"
#include "vla/wire/crypto.h"

namespace vla::configctl {
namespace {

// Compared against the UTF-8 byte count, so a password of 64 characters outside ASCII can already
// be too long.
constexpr std::size_t kMaxPasswordBytes = 64;
// The minimum width Row gives edits, combo boxes and spin boxes.
constexpr int kFieldWidth = 240;

template <typename Block>
std::vector<std::uint8_t> BytesOf(const Block& b) {
  // The device block is the raw bytes of the struct, padding included, so the struct layout is the
  // wire layout.
  std::vector<std::uint8_t> out(sizeof b);
  std::memcpy(out.data(), &b, sizeof b);
  return out;
}

template <typename Block>
bool BlockOf(const std::vector<std::uint8_t>& bytes, Block& b) {
  // A reply shorter than the struct is refused; extra bytes beyond it are ignored.
  if (bytes.size() < sizeof b) return false;
  std::memcpy(&b, bytes.data(), sizeof b);
  return true;
}

// A text field of a block as shown: up to its NUL or its width.
template <std::size_t N>
QString FieldText(const char (&field)[N]) {
  return QString::fromUtf8(field, static_cast<qsizetype>(KnCfgFieldLength(field, N)));
}

// Puts the trimmed text into a field with its NUL; false when it does not fit.
template <std::size_t N>
bool PutField(char (&field)[N], const QString& text) {
  const QByteArray bytes = text.trimmed().toUtf8();
  // The field is zeroed before the size check, so on failure it is left all zero. A text must be
  // shorter than the field to keep its NUL: a char[16] takes 15 bytes, and 16 fail.
  std::memset(field, 0, N);
  if (static_cast<std::size_t>(bytes.size()) >= N) return false;
  std::memcpy(field, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

// A port typed by the user: 1 to 5 decimal digits, 1..65535.
bool ParsePort(const QString& text, std::uint16_t& port) {
  const QString t = text.trimmed();
  // Leading zeros count toward the five characters: "08080" gives 8080, "000080" is refused.
  if (t.isEmpty() || t.size() > 5) return false;
  for (const QChar c : t)
    if (c < u'0' || c > u'9') return false;
  // After the digit check toInt cannot fail; the range check then refuses 0 and 65536 to 99999.
  const int value = t.toInt();
  if (value < 1 || value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

QString OffsetText(std::int32_t minutes) {
  // Zero counts as positive: OffsetText(0) is "UTC+00:00", and OffsetText(-210) gives m = 210,
  // "UTC-03:30".
  const QChar sign = minutes < 0 ? u'-' : u'+';
  const int m = std::abs(minutes);
  return QStringLiteral("UTC%1%2:%3")
      .arg(sign)
      .arg(m / 60, 2, 10, QChar(u'0'))
      .arg(m % 60, 2, 10, QChar(u'0'));
}

// The time zones offered, in minutes east of UTC.
constexpr std::int32_t kOffsets[] = {-720, -660, -600, -570, -540, -480, -420, -360, -300, -240,
                                     -210, -180, -120, -60,  0,    60,   120,  180,  210,  240,
                                     270,  300,  330,  345,  360,  390,  420,  480,  525,  540,
                                     570,  600,  630,  660,  720,  765,  780,  840};

}  // namespace

// ---- Page ----

Page::Page(ConfigControl& control, const char* title_key)
    : QWidget(&control), control_(control), title_key_(title_key) {
  // The page layout is title (index 0), spacing (1), form (2), stretch (3); UsersPage relies on
  // these indices.
  auto* layout = new QVBoxLayout(this);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("pageTitle"));
  QFont heading = title_->font();
  heading.setPointSizeF(heading.pointSizeF() * 1.4);
  heading.setBold(true);
  title_->setFont(heading);
  layout->addWidget(title_);
  layout->addSpacing(6);
  form_ = new QFormLayout;
  form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  form_->setHorizontalSpacing(14);
  form_->setVerticalSpacing(8);
  layout->addLayout(form_);
  layout->addStretch(1);
}

void Page::Retranslate() {
  title_->setText(control_.Tr(title_key_));
  for (auto& [label, key] : labels_) label->setText(control_.Tr(key));
  for (auto& [button, key] : buttons_) button->setText(control_.Tr(key));
  RetranslateMore();
}

void Page::Row(const char* key, QWidget* field) {
  // Fields keep a size for what they hold rather than stretching over the page.
  if (qobject_cast<QLineEdit*>(field) != nullptr || qobject_cast<QComboBox*>(field) != nullptr ||
      qobject_cast<QAbstractSpinBox*>(field) != nullptr)
    field->setMinimumWidth(kFieldWidth);
  // The label starts empty; its text comes from Retranslate under key.
  auto* label = new QLabel(this);
  labels_.emplace_back(label, key);
  form_->addRow(label, field);
}

// Recording the button lets Retranslate set its text; push buttons are also kept from acting as an
// auto-default button.
void Page::Remember(QAbstractButton* button, const char* key) {
  buttons_.emplace_back(button, key);
  if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
}

void Page::ButtonRow(const std::vector<QPushButton*>& buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  // The row lands after the stretch, so the buttons sit at the bottom of the page.
  static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

// Only the status changes; fields keep what they showed before the failed read.
void Page::ReadFailed() const {
  control_.ShowStatus(control_.Tr("ReadFailed"), true);
}

// KNCFG_OK maps to an empty text, the time and offset codes share one text, and every code not
// listed falls through to the video text.
QString Page::ErrorText(KnCfgError error) const {
  switch (error) {
    case KNCFG_OK:
      return {};
    case KNCFG_BAD_IP:
      return control_.Tr("BadIpAddress");
    case KNCFG_BAD_NETMASK:
      return control_.Tr("BadSubnetMask");
    case KNCFG_BAD_GATEWAY:
      return control_.Tr("BadGateway");
    case KNCFG_BAD_DNS1:
      return control_.Tr("BadPreferredDns");
    case KNCFG_BAD_DNS2:
      return control_.Tr("BadAlternateDns");
    case KNCFG_BAD_DATA_PORT:
      return control_.Tr("BadDataPort");
    case KNCFG_BAD_WEB_PORT:
      return control_.Tr("BadWebPort");
    case KNCFG_BAD_FRAME_RATE:
      return control_.Tr("BadFrameRate");
    case KNCFG_BAD_BIT_RATE:
      return control_.Tr("BadBitRate");
    case KNCFG_BAD_TIME:
    case KNCFG_BAD_UTC_OFFSET:
      return control_.Tr("BadTime");
    case KNCFG_BAD_NTP_SERVER:
      return control_.Tr("BadNtpServer");
    case KNCFG_BAD_USER_NAME:
      return control_.Tr("BadUserName");
    default:
      return control_.Tr("BadVideo");
  }
}

// ---- Information ----

InformationPage::InformationPage(ConfigControl& control) : Page(control, "PageInformation") {
  model_ = Value("Model", "model");
  name_ = Value("DeviceName", "deviceName");
  serial_ = Value("SerialNumber", "serialNumber");
  firmware_ = Value("FirmwareVersion", "firmwareVersion");
  hardware_ = Value("HardwareVersion", "hardwareVersion");
  mac_ = Value("MacAddress", "macAddress");
  channels_ = Value("VideoChannels", "videoChannels");
  alarm_in_ = Value("AlarmInputs", "alarmInputs");
  alarm_out_ = Value("AlarmOutputs", "alarmOutputs");
  uptime_ = Value("Uptime", "uptime");
  sessions_ = Value("Sessions", "sessions");
  cpu_ = Value("CpuLoad", "cpuLoad");
  memory_ = Value("MemoryUse", "memoryUse");
  auto* refresh = Make<QPushButton>("Refresh", "refresh");
  ButtonRow({refresh});
  connect(refresh, &QPushButton::clicked, this, [this] { Load(); });
}

// The value is selectable so the user can copy it.
QLabel* InformationPage::Value(const char* key, const char* object_name) {
  auto* value = new QLabel(this);
  value->setObjectName(QString::fromLatin1(object_name));
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Row(key, value);
  return value;
}

void InformationPage::Load() {
  // The "Reading" status is cleared only when the device-information read succeeds; a failure
  // replaces it with the read error.
  control_.ShowStatus(control_.Tr("Reading"), false);
  control_.ReadBlock(KNCFG_TYPE_DEVICE_INFO, 0, sizeof(KnDeviceInformation),
                     [this](bool ok, const std::vector<std::uint8_t>& bytes) {
                       KnDeviceInformation info{};
                       // On failure every value label keeps its earlier text.
                       if (!ok || !BlockOf(bytes, info)) return ReadFailed();
                       model_->setText(FieldText(info.model));
                       name_->setText(FieldText(info.device_name));
                       serial_->setText(FieldText(info.serial_number));
                       firmware_->setText(FieldText(info.firmware_version));
                       hardware_->setText(FieldText(info.hardware_version));
                       mac_->setText(FieldText(info.mac));
                       channels_->setText(QString::number(info.channel_count));
                       alarm_in_->setText(QString::number(info.alarm_in_count));
                       alarm_out_->setText(QString::number(info.alarm_out_count));
                       // The channel count read from the device is handed to the control for the
                       // other pages to use.
                       control_.SetChannelCount(info.channel_count);
                       control_.ShowStatus(QString(), false);
                     });
  // The runtime values are asked for straight away instead of waiting for the next tick.
  Tick();
}

void InformationPage::Tick() {
  // While a runtime read is outstanding further ticks are skipped; the callback clears the flag
  // whether the read worked or not, so a failed read does not stop later polls.
  if (runtime_in_flight_) return;
  runtime_in_flight_ = true;
  control_.ReadBlock(KNCFG_TYPE_RUNTIME, 0, sizeof(KnRuntimeState),
                     [this](bool ok, const std::vector<std::uint8_t>& bytes) {
                       runtime_in_flight_ = false;
                       KnRuntimeState state{};
                       if (ok && BlockOf(bytes, state)) ShowRuntime(state);
                     });
}

void InformationPage::RetranslateMore() {
  // Reformats the stored uptime in the new language's format, once any runtime block has arrived.
  if (have_runtime_) ShowRuntime(runtime_);
}

void InformationPage::ShowRuntime(const KnRuntimeState& state) {
  runtime_ = state;
  have_runtime_ = true;
  const std::uint64_t s = state.uptime_seconds;
  // For s = 90061: 90061 / 86400 = 1 day, 90061 / 3600 = 25, % 24 = 1 hour, 90061 / 60 = 1501, %
  // 60 = 1 minute, 90061 % 60 = 1 second.
  uptime_->setText(
      control_.Tr("UptimeFormat").arg(s / 86400).arg((s / 3600) % 24).arg((s / 60) % 60).arg(s % 60));
  sessions_->setText(QString::number(state.sessions));
  cpu_->setText(QStringLiteral("%1 %").arg(state.cpu_percent));
  memory_->setText(QStringLiteral("%1 %").arg(state.memory_percent));
}

// ---- Network ----

NetworkPage::NetworkPage(ConfigControl& control) : Page(control, "PageNetwork") {
  ip_ = Edit("IpAddress", "ipAddress");
  netmask_ = Edit("SubnetMask", "subnetMask");
  gateway_ = Edit("Gateway", "gateway");
  dhcp_ = Make<QCheckBox>("Dhcp", "dhcp");
  form_->addRow(QString(), dhcp_);
  dns_enable_ = Make<QCheckBox>("DnsEnable", "dnsEnable");
  form_->addRow(QString(), dns_enable_);
  dns1_ = Edit("PreferredDns", "preferredDns");
  dns2_ = Edit("AlternateDns", "alternateDns");
  data_port_ = Edit("DataPort", "dataPort");
  web_port_ = Edit("WebPort", "webPort");
  // The MAC address is shown but not editable; Save carries the value from read_ unchanged.
  mac_ = new QLabel(this);
  mac_->setObjectName(QStringLiteral("macAddress"));
  Row("MacAddress", mac_);
  auto* refresh = Make<QPushButton>("Refresh", "refresh");
  auto* save = Make<QPushButton>("Save", "save");
  ButtonRow({refresh, save});
  connect(refresh, &QPushButton::clicked, this, [this] { Load(); });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
}

QLineEdit* NetworkPage::Edit(const char* key, const char* object_name) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(object_name));
  Row(key, edit);
  return edit;
}

void NetworkPage::Load() {
  control_.ReadBlock(KNCFG_TYPE_NETWORK, 0, sizeof(KnNetworkConfig),
                     [this](bool ok, const std::vector<std::uint8_t>& bytes) {
                       KnNetworkConfig c{};
                       if (!ok || !BlockOf(bytes, c)) return ReadFailed();
                       Show(c);
                     });
}

void NetworkPage::Show(const KnNetworkConfig& c) {
  // Kept so Save writes back whatever fields of the block this page does not show.
  read_ = c;
  ip_->setText(FieldText(c.ip));
  netmask_->setText(FieldText(c.netmask));
  gateway_->setText(FieldText(c.gateway));
  dns1_->setText(FieldText(c.dns1));
  dns2_->setText(FieldText(c.dns2));
  data_port_->setText(QString::number(c.data_port));
  web_port_->setText(QString::number(c.web_port));
  mac_->setText(FieldText(c.mac));
  // Only the value 1 counts as on; any other value shows unchecked.
  dhcp_->setChecked(c.dhcp == 1);
  dns_enable_->setChecked(c.dns_enable == 1);
}

void NetworkPage::Save() {
  // Editing starts from the last block read, so fields the page does not edit go back as the
  // device sent them.
  KnNetworkConfig c = read_;
  KnCfgError error = KNCFG_OK;
  // The checks stop at the first failure, so one error is shown. PutField only refuses texts too
  // long for their fields; the contents of the addresses are judged by KnNetworkConfigCheck.
  if (!PutField(c.ip, ip_->text())) error = KNCFG_BAD_IP;
  if (error == KNCFG_OK && !PutField(c.netmask, netmask_->text())) error = KNCFG_BAD_NETMASK;
  if (error == KNCFG_OK && !PutField(c.gateway, gateway_->text())) error = KNCFG_BAD_GATEWAY;
  if (error == KNCFG_OK && !PutField(c.dns1, dns1_->text())) error = KNCFG_BAD_DNS1;
  if (error == KNCFG_OK && !PutField(c.dns2, dns2_->text())) error = KNCFG_BAD_DNS2;
  if (error == KNCFG_OK && !ParsePort(data_port_->text(), c.data_port)) error = KNCFG_BAD_DATA_PORT;
  if (error == KNCFG_OK && !ParsePort(web_port_->text(), c.web_port)) error = KNCFG_BAD_WEB_PORT;
  c.dhcp = dhcp_->isChecked() ? 1 : 0;
  c.dns_enable = dns_enable_->isChecked() ? 1 : 0;
  if (error == KNCFG_OK) error = KnNetworkConfigCheck(&c);
  if (error != KNCFG_OK) {
    control_.ShowStatus(ErrorText(error), true);
    return;
  }
  const QString new_ip = FieldText(c.ip);
  // Compares the typed address with the one last read, so the status can tell the user where the
  // device now answers.
  const bool moved = new_ip != FieldText(read_.ip);
  control_.WriteBlock(KNCFG_TYPE_NETWORK, 0, BytesOf(c), [this, moved, new_ip](bool ok) {
    if (!ok) return control_.ShowStatus(control_.Tr("WriteFailed"), true);
    control_.ShowStatus(moved ? control_.Tr("NetworkMoved").arg(new_ip) : control_.Tr("Saved"), false);
    // The reload after a save runs whether or not the address changed.
    Load();
  });
}

// ---- Video ----

VideoPage::VideoPage(ConfigControl& control) : Page(control, "PageVideo") {
  // Filled by SetChannelCount, which starts it at one channel until the device reports its count.
  channel_ = new QComboBox(this);
  channel_->setObjectName(QStringLiteral("channel"));
  Row("Channel", channel_);
  codec_ = new QComboBox(this);
  codec_->setObjectName(QStringLiteral("codec"));
  codec_->addItem(QStringLiteral("H.264"), KNCFG_CODEC_H264);
  codec_->addItem(QStringLiteral("H.265"), KNCFG_CODEC_H265);
  codec_->addItem(QStringLiteral("MJPEG"), KNCFG_CODEC_MJPEG);
  Row("Codec", codec_);
  resolution_ = new QComboBox(this);
  resolution_->setObjectName(QStringLiteral("resolution"));
  for (const KnResolution& r : KnResolutions)
    resolution_->addItem(QStringLiteral("%1 x %2").arg(r.width).arg(r.height), (r.width << 16) | r.height);
  Row("Resolution", resolution_);
  frame_rate_ = new QSpinBox(this);
  frame_rate_->setObjectName(QStringLiteral("frameRate"));
  frame_rate_->setRange(1, KNCFG_FRAME_RATE_MAX);
  Row("FrameRate", frame_rate_);
  bit_rate_ = new QSpinBox(this);
  bit_rate_->setObjectName(QStringLiteral("bitRate"));
  bit_rate_->setRange(KNCFG_BIT_RATE_MIN_KBPS, KNCFG_BIT_RATE_MAX_KBPS);
  // Step of 64 kbit/s.
  bit_rate_->setSingleStep(64);
  Row("BitRate", bit_rate_);
  rate_control_ = new QComboBox(this);
  rate_control_->setObjectName(QStringLiteral("rateControl"));
  // Texts stay empty until RetranslateMore sets them.
  rate_control_->addItem(QString(), KNCFG_RATE_CBR);
  rate_control_->addItem(QString(), KNCFG_RATE_VBR);
  Row("RateControl", rate_control_);
  auto* refresh = Make<QPushButton>("Refresh", "refresh");
  auto* save = Make<QPushButton>("Save", "save");
  ButtonRow({refresh, save});
  SetChannelCount(1);
  connect(refresh, &QPushButton::clicked, this, [this] { Load(); });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  // activated fires only on a choice by the user, which then reloads that channel's block.
  connect(channel_, &QComboBox::activated, this, [this](int) { Load(); });
}

void VideoPage::RetranslateMore() {
  for (int i = 0; i < channel_->count(); ++i)
    channel_->setItemText(i, control_.Tr("ChannelNumber").arg(i + 1));
  rate_control_->setItemText(0, control_.Tr("ConstantRate"));
  rate_control_->setItemText(1, control_.Tr("VariableRate"));
}

void VideoPage::SetChannelCount(std::uint32_t count) {
  // The selection survives a refill when it still exists: index 3 with a new count of 2 falls back
  // to 0.
  const int keep = channel_->currentIndex();
  channel_->clear();
  for (std::uint32_t i = 0; i < count; ++i) channel_->addItem(control_.Tr("ChannelNumber").arg(i + 1));
  channel_->setCurrentIndex(keep >= 0 && keep < channel_->count() ? keep : 0);
}

void VideoPage::Load() {
  // An empty combo (index -1) is read as channel 0.
  const std::int32_t channel = std::max(channel_->currentIndex(), 0);
  control_.ReadBlock(KNCFG_TYPE_VIDEO, channel, sizeof(KnVideoEncoding),
                     [this, channel](bool ok, const std::vector<std::uint8_t>& bytes) {
                       KnVideoEncoding v{};
                       // A reply for a channel that is no longer selected is dropped with no
                       // status.
                       if (channel != channel_->currentIndex()) return;  // another channel was chosen since
                       if (!ok || !BlockOf(bytes, v)) return ReadFailed();
                       Show(v);
                     });
}

void VideoPage::Show(const KnVideoEncoding& v) {
  read_ = v;
  // A codec value not in the list gives index -1, leaving the combo with no selection.
  codec_->setCurrentIndex(codec_->findData(v.codec));
  const int resolution = resolution_->findData((v.width << 16) | v.height);
  // A resolution the device reports but the list lacks is appended, so Save can send it back
  // unchanged.
  if (resolution < 0) {
    resolution_->addItem(QStringLiteral("%1 x %2").arg(v.width).arg(v.height), (v.width << 16) | v.height);
    resolution_->setCurrentIndex(resolution_->count() - 1);
  } else {
    resolution_->setCurrentIndex(resolution);
  }
  // QSpinBox clamps values outside its range to the nearest bound.
  frame_rate_->setValue(static_cast<int>(v.frame_rate));
  bit_rate_->setValue(static_cast<int>(v.bit_rate_kbps));
  rate_control_->setCurrentIndex(rate_control_->findData(v.rate_control));
}

void VideoPage::Save() {
  KnVideoEncoding v = read_;
  v.codec = codec_->currentData().toUInt();
  const std::uint32_t size = resolution_->currentData().toUInt();
  // Undoes the packing used for the item data.
  v.width = static_cast<std::uint16_t>(size >> 16);
  v.height = static_cast<std::uint16_t>(size & 0xFFFFu);
  v.frame_rate = static_cast<std::uint32_t>(frame_rate_->value());
  v.bit_rate_kbps = static_cast<std::uint32_t>(bit_rate_->value());
  v.rate_control = rate_control_->currentData().toUInt();
  // KnVideoEncodingCheck decides what the device takes; its code is turned into text by ErrorText.
  if (const KnCfgError error = KnVideoEncodingCheck(&v); error != KNCFG_OK) {
    control_.ShowStatus(ErrorText(error), true);
    return;
  }
  // The channel selected at save time is written; the reload after success reads whatever channel
  // is selected then.
  const std::int32_t channel = std::max(channel_->currentIndex(), 0);
  control_.WriteBlock(KNCFG_TYPE_VIDEO, channel, BytesOf(v), [this](bool ok) {
    if (!ok) return control_.ShowStatus(control_.Tr("WriteFailed"), true);
    control_.ShowStatus(control_.Tr("Saved"), false);
    Load();
  });
}

// ---- Date and time ----

TimePage::TimePage(ConfigControl& control) : Page(control, "PageTime") {
  clock_ = new QLabel(this);
  clock_->setObjectName(QStringLiteral("deviceClock"));
  QFont big = clock_->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  big.setBold(true);
  clock_->setFont(big);
  Row("DeviceClock", clock_);
  zone_ = new QComboBox(this);
  zone_->setObjectName(QStringLiteral("timeZone"));
  // Each zone item carries its offset in minutes as data.
  for (std::int32_t minutes : kOffsets) zone_->addItem(OffsetText(minutes), minutes);
  Row("TimeZone", zone_);
  ntp_ = Make<QCheckBox>("NtpEnable", "ntpEnable");
  form_->addRow(QString(), ntp_);
  ntp_server_ = new QLineEdit(this);
  ntp_server_->setObjectName(QStringLiteral("ntpServer"));
  Row("NtpServer", ntp_server_);
  new_time_ = new QDateTimeEdit(this);
  new_time_->setObjectName(QStringLiteral("newTime"));
  new_time_->setTimeSpec(Qt::UTC);  // the device's local time, kept free of this computer's zone
  new_time_->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  new_time_->setDateTimeRange(QDateTime::fromSecsSinceEpoch(KNCFG_TIME_MIN, Qt::UTC),
                              QDateTime::fromSecsSinceEpoch(KNCFG_TIME_MAX, Qt::UTC));
  Row("NewTime", new_time_);
  auto* use_computer_time = Make<QPushButton>("UseComputerTime", "useComputerTime");
  form_->addRow(QString(), use_computer_time);
  auto* refresh = Make<QPushButton>("Refresh", "refresh");
  auto* save = Make<QPushButton>("Save", "save");
  ButtonRow({refresh, save});
  connect(refresh, &QPushButton::clicked, this, [this] { Load(); });
  connect(save, &QPushButton::clicked, this, [this] { Save(); });
  // With NTP on, the manual time cannot be edited.
  connect(ntp_, &QCheckBox::toggled, this, [this](bool on) { new_time_->setEnabled(!on); });
  connect(use_computer_time, &QPushButton::clicked, this, [this] {
    // Uses the selected zone, not this computer's: 12:00 UTC with zone +330 fills in 17:30.
    const std::int32_t offset = zone_->currentData().toInt();
    new_time_->setDateTime(QDateTime::currentDateTimeUtc().addSecs(offset * 60));
  });
}

void TimePage::SelectOffset(std::int32_t minutes) {
  // An offset outside kOffsets is appended, so Save writes back the device's own offset.
  int index = zone_->findData(minutes);
  if (index < 0) {
    zone_->addItem(OffsetText(minutes), minutes);
    index = zone_->count() - 1;
  }
  zone_->setCurrentIndex(index);
}

void TimePage::ShowClock(const KnTimeConfig& t) {
  // The device's local time is built as a UTC QDateTime so this computer's zone cannot shift it:
  // 10:00 UTC with offset -300 shows "05:00" and "UTC-05:00".
  const QDateTime local =
      QDateTime::fromSecsSinceEpoch(t.utc_seconds, Qt::UTC).addSecs(t.utc_offset_minutes * 60);
  clock_->setText(local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") +
                  OffsetText(t.utc_offset_minutes));
}

void TimePage::Load() {
  control_.ReadBlock(KNCFG_TYPE_TIME, 0, sizeof(KnTimeConfig),
                     [this](bool ok, const std::vector<std::uint8_t>& bytes) {
                       KnTimeConfig t{};
                       if (!ok || !BlockOf(bytes, t)) return ReadFailed();
                       // Kept so Save starts from this block.
                       read_ = t;
                       ShowClock(t);
                       SelectOffset(t.utc_offset_minutes);
                       ntp_->setChecked(t.ntp_enable == 1);
                       // Enabled state is set directly as well as through the toggled connection,
                       // which does not fire when the check state is unchanged.
                       new_time_->setEnabled(t.ntp_enable != 1);
                       ntp_server_->setText(FieldText(t.ntp_server));
                       // The editor receives the same local time as the clock, stored as UTC.
                       new_time_->setDateTime(
                           QDateTime::fromSecsSinceEpoch(t.utc_seconds + t.utc_offset_minutes * 60, Qt::UTC));
                     });
}

void TimePage::Tick() {
  // Only the clock follows the device; the fields the user may be editing stay as they are.
  if (clock_in_flight_) return;
  // Cleared in the callback whether or not the read worked, so one failure does not stop later
  // ticks.
  clock_in_flight_ = true;
  control_.ReadBlock(KNCFG_TYPE_TIME, 0, sizeof(KnTimeConfig),
                     [this](bool ok, const std::vector<std::uint8_t>& bytes) {
                       clock_in_flight_ = false;
                       KnTimeConfig t{};
                       if (ok && BlockOf(bytes, t)) ShowClock(t);
                     });
}

void TimePage::Save() {
  KnTimeConfig t = read_;
  t.utc_offset_minutes = zone_->currentData().toInt();
  t.ntp_enable = ntp_->isChecked() ? 1 : 0;
  // Reverses Load: the editor holds local time as UTC, so the offset is subtracted; 17:30 with
  // +330 gives 12:00 UTC. The 64-bit cast keeps the product wide.
  t.utc_seconds = new_time_->dateTime().toSecsSinceEpoch() - std::int64_t{t.utc_offset_minutes} * 60;
  // Only the length of the server name is checked here; KnTimeConfigCheck judges the rest.
  KnCfgError error = PutField(t.ntp_server, ntp_server_->text()) ? KNCFG_OK : KNCFG_BAD_NTP_SERVER;
  if (error == KNCFG_OK) error = KnTimeConfigCheck(&t);
  if (error != KNCFG_OK) {
    control_.ShowStatus(ErrorText(error), true);
    return;
  }
  control_.WriteBlock(KNCFG_TYPE_TIME, 0, BytesOf(t), [this](bool ok) {
    if (!ok) return control_.ShowStatus(control_.Tr("WriteFailed"), true);
    control_.ShowStatus(control_.Tr("Saved"), false);
    Load();
  });
}

// ---- Users ----

UsersPage::UsersPage(ConfigControl& control) : Page(control, "PageUsers") {
  // Two columns, name and level; header texts come from RetranslateMore.
  table_ = new QTableWidget(0, 2, this);
  table_->setObjectName(QStringLiteral("users"));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setFixedHeight(170);
  // Index 2 is the form's slot, so the table goes between the title spacing and the form fields.
  static_cast<QVBoxLayout*>(layout())->insertWidget(2, table_);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("userName"));
  Row("UserName", name_);
  level_ = new QComboBox(this);
  level_->setObjectName(QStringLiteral("level"));
  for (std::uint32_t level : {KNCFG_USER_ADMIN, KNCFG_USER_OPERATOR, KNCFG_USER_VIEWER})
    level_->addItem(QString(), level);
  // Index 2 holds the third level added, viewer.
  level_->setCurrentIndex(2);
  Row("Level", level_);
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  Row("NewPassword", password_);
  confirm_ = new QLineEdit(this);
  confirm_->setObjectName(QStringLiteral("confirmPassword"));
  confirm_->setEchoMode(QLineEdit::Password);
  Row("ConfirmPassword", confirm_);
  auto* refresh = Make<QPushButton>("Refresh", "refresh");
  auto* add = Make<QPushButton>("AddUser", "addUser");
  auto* change = Make<QPushButton>("ChangePassword", "changePassword");
  auto* remove = Make<QPushButton>("RemoveUser", "removeUser");
  ButtonRow({refresh, add, change, remove});
  connect(refresh, &QPushButton::clicked, this, [this] { Load(); });
  connect(add, &QPushButton::clicked, this, [this] { Add(); });
  connect(change, &QPushButton::clicked, this, [this] { ChangePassword(); });
  connect(remove, &QPushButton::clicked, this, [this] { Remove(); });
  connect(table_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    // A row outside the list, such as -1 when the table is emptied, changes nothing.
    if (row < 0 || row >= static_cast<int>(users_.size())) return;
    name_->setText(FieldText(users_[static_cast<std::size_t>(row)].name));
    level_->setCurrentIndex(level_->findData(users_[static_cast<std::size_t>(row)].level));
  });
}

QString UsersPage::LevelText(std::uint32_t level) const {
  switch (level) {
    case KNCFG_USER_ADMIN:
      return control_.Tr("LevelAdministrator");
    case KNCFG_USER_OPERATOR:
      return control_.Tr("LevelOperator");
    case KNCFG_USER_VIEWER:
      return control_.Tr("LevelViewer");
    default:
      // Levels without a text are shown as their number.
      return QString::number(level);
  }
}

void UsersPage::RetranslateMore() {
  table_->setHorizontalHeaderLabels({control_.Tr("UserName"), control_.Tr("Level")});
  // Level texts are rebuilt from each item's data; user names in the table are left alone.
  for (int i = 0; i < level_->count(); ++i) level_->setItemText(i, LevelText(level_->itemData(i).toUInt()));
  for (std::size_t i = 0; i < users_.size(); ++i)
    if (QTableWidgetItem* item = table_->item(static_cast<int>(i), 1))
      item->setText(LevelText(users_[i].level));
}

void UsersPage::Load() {
  // Asks for room for the most entries a device list can hold.
  control_.ReadBlock(
      KNCFG_TYPE_USERS, 0, sizeof(KnUserEntry) * KNCFG_USERS_MAX,
      [this](bool ok, const std::vector<std::uint8_t>& bytes) {
        // On failure the previous list and table stay as they were.
        if (!ok) return ReadFailed();
        users_.clear();
        // Only whole entries are parsed; trailing bytes shorter than one entry are ignored.
        for (std::size_t at = 0; at + sizeof(KnUserEntry) <= bytes.size(); at += sizeof(KnUserEntry)) {
          KnUserEntry e{};
          std::memcpy(&e, bytes.data() + at, sizeof e);
          if (e.name[0] == '\0') break;  // the entries end where the device's list ends
          users_.push_back(e);
        }
        // setRowCount drops rows beyond the new list; setItem replaces the items of the rest.
        table_->setRowCount(static_cast<int>(users_.size()));
        for (std::size_t i = 0; i < users_.size(); ++i) {
          table_->setItem(static_cast<int>(i), 0, new QTableWidgetItem(FieldText(users_[i].name)));
          table_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(LevelText(users_[i].level)));
        }
      });
}

void UsersPage::ClearPasswords() {
  password_->clear();
  confirm_->clear();
}

void UsersPage::Change(std::int32_t operation) {
  KnUserChange u{};
  const QString name = name_->text().trimmed();
  // A refused attempt leaves no typed password behind either.
  if (name.isEmpty() && operation != KNCFG_USER_ADD) {
    ClearPasswords();
    control_.ShowStatus(control_.Tr("SelectUser"), true);
    return;
  }
  // PutField trims the name and refuses one too long for the field; KnUserNameValid then judges
  // its characters.
  if (!PutField(u.name, name) || !KnUserNameValid(u.name, sizeof u.name)) {
    ClearPasswords();
    control_.ShowStatus(control_.Tr("BadUserName"), true);
    return;
  }
  // Only adding carries a level; the other operations leave it zero from u{}.
  if (operation == KNCFG_USER_ADD) u.level = level_->currentData().toUInt();
  // Removing a user sends no password material.
  if (operation != KNCFG_USER_REMOVE) {
    QByteArray password = password_->text().toUtf8();
    const QByteArray confirm = confirm_->text().toUtf8();
    // Checked in this order: empty, then mismatch, then length in UTF-8 bytes, so two matching
    // 65-byte passwords give PasswordTooLong.
    const char* problem = password.isEmpty()                                              ? "PasswordEmpty"
                          : password != confirm                                           ? "PasswordsDiffer"
                          : static_cast<std::size_t>(password.size()) > kMaxPasswordBytes ? "PasswordTooLong"
                                                                                          : nullptr;
    if (problem != nullptr) {
      ClearPasswords();
      control_.ShowStatus(control_.Tr(problem), true);
      return;
    }
    // The device keeps the salted key of the password; the password itself never leaves here.
    wire::Salt salt{};
    // If no random salt can be had, no key is derived and the change is reported as a failed write
    // with nothing sent.
    const bool salted = wire::random_bytes(salt);
    const std::optional<wire::Digest> key =
        salted ? wire::derive_login_key(
                     salt, wire::kLoginKdf,
                     std::string_view(password.constData(), static_cast<std::size_t>(password.size())))
               : std::nullopt;
    // The password buffer is overwritten whatever the outcome of the derivation.
    password.fill('\0');
    if (!key) {
      ClearPasswords();
      control_.ShowStatus(control_.Tr("WriteFailed"), true);
      return;
    }
    // The KDF settings go in the block together with the salt and the derived key.
    u.kdf = KNCFG_KDF_ARGON2ID;
    u.kdf_passes = wire::kLoginKdf.passes;
    u.kdf_memory_mib = wire::kLoginKdf.memory_mib;
    std::memcpy(u.salt, salt.data(), salt.size());
    std::memcpy(u.key, key->data(), key->size());
  }
  // From here on the password fields are empty on every path.
  ClearPasswords();
  if (const KnCfgError error = KnUserChangeCheck(operation, &u); error != KNCFG_OK) {
    control_.ShowStatus(ErrorText(error), true);
    return;
  }
  // Any operation other than add or set-password is reported as a removal.
  const char* done_key = operation == KNCFG_USER_ADD            ? "UserAdded"
                         : operation == KNCFG_USER_SET_PASSWORD ? "PasswordChanged"
                                                                : "UserRemoved";
  std::vector<std::uint8_t> bytes = BytesOf(u);
  // The local block is wiped once copied; the bytes then move into WriteBlock.
  std::memset(&u, 0, sizeof u);
  // The operation code travels in the channel argument of the write.
  control_.WriteBlock(KNCFG_TYPE_USER_CHANGE, operation, std::move(bytes), [this, done_key, name](bool ok) {
    if (!ok) return control_.ShowStatus(control_.Tr("WriteFailed"), true);
    // The name is captured by value, so the message names the user as typed when the change was
    // sent.
    control_.ShowStatus(control_.Tr(done_key).arg(name), false);
    Load();
  });
}

}  // namespace vla::configctl
