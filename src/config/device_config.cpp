#include "config/device_config.h"

#include <QKeyEvent>
#include <QLabel>

#include "config/control_language.h"
#include "i18n/translation_catalogue.h"

namespace vla::config {
namespace {

// Where the template places the control before the window stretches it: 3, 7, 339 x 221 units.
const QRect kTemplateControlRect(5, 11, 593, 359);

}  // namespace

CDeviceConfig::CDeviceConfig(DeviceConfigServices services, std::int32_t login_id)
    : DeviceConfigSession(services.sdk, login_id),
      services_(std::move(services)),
      m_ctrlConfig(new CDeviceConfigOcx(this)) {
  setObjectName(QString::number(IDD));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QString());
  resize(kWidth, kHeight);
  // ---- Wiring: id 1 (OK, the Enter key) -> OnOK (keyPressEvent); Cancel, Escape and the close box
  // end the window through the dialog's own handling. ----
}

CDeviceConfig::~CDeviceConfig() {
  // The control first: when it is gone no callback can run, then what it left behind.
  m_ctrlConfig->DestroyControl();
  CloseChannel();
  Logout();
}

void CDeviceConfig::Create(QWidget* parent) {
  setParent(parent, Qt::Dialog);
  std::string error;
  if (!m_ctrlConfig->Create(CDeviceConfigOcx::kClassId, QString(), kTemplateControlRect, this, kControlId,
                            services_.control_folder, &error)) {
    missing_control_ = new QLabel(this);
    missing_control_->setObjectName(QStringLiteral("missingControl"));
    missing_control_->setWordWrap(true);
    missing_control_->setAlignment(Qt::AlignCenter);
    missing_control_->setText(QString::fromStdU16String(i18n::Translate(u"ConfigControlMissing")) +
                              QStringLiteral("\n\n") + QString::fromStdString(error));
  }
  OnInitDialog();
}

bool CDeviceConfig::OnInitDialog() {
  // The control fills the whole client area.
  m_ctrlConfig->setGeometry(rect());
  if (missing_control_ != nullptr) missing_control_->setGeometry(rect().adjusted(20, 20, -20, -20));

  language_file_path_ =
      ControlLanguageFilePath(services_.kornet_library_file, lang_file, services_.fallback_folder);
  m_ctrlConfig->SetLanguageFile(language_file_path_);
  DeviceConfigSession* session = this;  // the user data of both callbacks
  m_ctrlConfig->SetGetParmCallback(&GetParmBackCallFunc, session);
  m_ctrlConfig->SetSetParmCallback(&SetParmBackCallFunc, session);
  m_ctrlConfig->Start();
  m_ctrlConfig->ShowPage(0, 0, nullptr);
  return true;
}

void CDeviceConfig::OnOK() {
  accept();
}

void CDeviceConfig::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OnOK();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDeviceConfig::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  m_ctrlConfig->setGeometry(rect());
  if (missing_control_ != nullptr) missing_control_->setGeometry(rect().adjusted(20, 20, -20, -20));
}

}  // namespace vla::config
