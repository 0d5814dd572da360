// The main window's settings store: the 29 stored properties in their order, the window placement and
// the recent-files list in an INI file, section "TfrmMain", keys Component_Property. The file is
// rewritten through a temporary file beside it, so a failed write leaves the previous file whole.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>

#include <stdexcept>

#include "link/port_settings_lists.h"
#include "link/serial_port.h"
#include "text/bounded_file.h"
#include "text/translate.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui/message_seam.h"
#include "ui/stored_values.h"

namespace zembrix {

struct TfrmMain::StoredProperty {
  QString key;
  std::function<QString(TfrmMain&)> save;
  std::function<void(TfrmMain&, const QString& key, const QString& value)> restore;
};

namespace {

const QString kSection = QStringLiteral("TfrmMain");
const QString kRecentSection = QStringLiteral("RecentFiles");
const QString kPlacementKey = QStringLiteral("Placement");

template <std::size_t N>
QStringList Prefixed(const char* prefix, const std::array<const char*, N>& texts) {
  QStringList names;
  for (const char* text : texts) names << QString(prefix) + text;
  return names;
}

const QStringList& BaudRateNames() {
  static const QStringList names = Prefixed("br", kBaudRateTexts);
  return names;
}
const QStringList& DataBitsNames() {
  static const QStringList names = Prefixed("da", kDataBitsTexts);
  return names;
}
const QStringList& ParityNames() {
  static const QStringList names = Prefixed("pa", kParityTexts);
  return names;
}
const QStringList& StopBitsNames() {
  static const QStringList names = {"sb10", "sb15", "sb20"};
  return names;
}
const QStringList& FlowControlNames() {
  static const QStringList names = {"fcNone", "fcCTS", "fcDTR", "fcSoftware", "fcDefault", "fcZembrix"};
  return names;
}

// The settings of one user are a few kilobytes; a larger file is damaged, or no settings file at all.
constexpr std::size_t kMostSettingsFileBytes = std::size_t{4} << 20;

// QSettings reads the file whole and would wait for ever on a FIFO: anything but a regular file of a
// sensible size is refused (EBoundedFileError), for reading and for writing, so it stays as it is.
std::unique_ptr<QSettings> OpenSettings() {
  CheckBoundedFile(QFile::encodeName(TfrmMain::SettingsFilePath()).toStdString(), kMostSettingsFileBytes,
                   TrMark("settings file"));
  auto settings = std::make_unique<QSettings>(TfrmMain::SettingsFilePath(), QSettings::IniFormat);
  settings->setAtomicSyncRequired(true);
  return settings;
}

void CheckWritten(QSettings& settings) {
  settings.sync();
  if (settings.status() != QSettings::NoError)
    throw std::runtime_error(QString::fromUtf8(Tr("Cannot write the settings file \"%1\""))
                                 .arg(settings.fileName())
                                 .toStdString());
}

}  // namespace

QString TfrmMain::SettingsFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/zembrix/zembrix.ini";
}

QString TfrmMain::ReadSetting(const QString& key, const QString& default_value) const {
  try {
    const auto settings = OpenSettings();
    return settings->value(kSection + "/" + key, default_value).toString();
  } catch (const EBoundedFileError&) {
    return default_value;  // said once, by the restore at start-up
  }
}

void TfrmMain::WriteSetting(const QString& key, const QString& value) {
  QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath());
  const auto settings = OpenSettings();
  settings->setValue(kSection + "/" + key, value);
  CheckWritten(*settings);
}

const std::vector<TfrmMain::StoredProperty>& TfrmMain::StoredProperties() {
  static const std::vector<StoredProperty> table = [] {
    std::vector<StoredProperty> t;
    t.push_back({"OpenDialog_FileName", [](TfrmMain& w) { return w.open_dialog_file_name_; },
                 [](TfrmMain& w, const QString&, const QString& v) { w.open_dialog_file_name_ = v; }});
    t.push_back({"SaveDialog_FileName", [](TfrmMain& w) { return w.save_dialog_file_name_; },
                 [](TfrmMain& w, const QString&, const QString& v) { w.save_dialog_file_name_ = v; }});
    t.push_back(
        {"CommPort_Adapter",
         [](TfrmMain& w) { return QString::fromLatin1(AdapterKindName(w.AdapterSettings.kind).data()); },
         [](TfrmMain& w, const QString& k, const QString& v) {
           const auto kind = AdapterKindFromName(v.trimmed().toStdString());
           if (!kind) ThrowMalformed(k, v);
           w.AdapterSettings.kind = *kind;
         }});
    t.push_back({"CommPort_BaudRate",
                 [](TfrmMain& w) { return BaudRateNames().at(static_cast<int>(w.comm_port_->BaudRate())); },
                 [](TfrmMain& w, const QString& k, const QString& v) {
                   w.comm_port_->SetBaudRate(static_cast<TBaudrate>(OrdinalFromName(k, v, BaudRateNames())));
                 }});
    t.push_back({"CommPort_Databits",
                 [](TfrmMain& w) { return DataBitsNames().at(static_cast<int>(w.comm_port_->Databits())); },
                 [](TfrmMain& w, const QString& k, const QString& v) {
                   w.comm_port_->SetDatabits(static_cast<TDatabits>(OrdinalFromName(k, v, DataBitsNames())));
                 }});
    t.push_back({"CommPort_DeviceName",
                 [](TfrmMain& w) { return QString::fromStdString(w.comm_port_->DeviceName()); },
                 [](TfrmMain& w, const QString&, const QString& v) {
                   w.comm_port_->SetDeviceName(v.toStdString());
                 }});
    t.push_back(
        {"CommPort_FlowControl",
         [](TfrmMain& w) { return FlowControlNames().at(static_cast<int>(w.comm_port_->FlowControl())); },
         [](TfrmMain& w, const QString& k, const QString& v) {
           w.comm_port_->SetFlowControl(static_cast<TFlowControl>(OrdinalFromName(k, v, FlowControlNames())));
         }});
    t.push_back({"CommPort_Parity",
                 [](TfrmMain& w) { return ParityNames().at(static_cast<int>(w.comm_port_->Parity())); },
                 [](TfrmMain& w, const QString& k, const QString& v) {
                   w.comm_port_->SetParity(static_cast<TParity>(OrdinalFromName(k, v, ParityNames())));
                 }});
    t.push_back({"CommPort_Stopbits",
                 [](TfrmMain& w) { return StopBitsNames().at(static_cast<int>(w.comm_port_->Stopbits())); },
                 [](TfrmMain& w, const QString& k, const QString& v) {
                   w.comm_port_->SetStopbits(static_cast<TStopbits>(OrdinalFromName(k, v, StopBitsNames())));
                 }});
    t.push_back({"CommPort_Timeout",
                 [](TfrmMain& w) { return QString::number(w.comm_port_->OperationTimeout()); },
                 [](TfrmMain& w, const QString& k, const QString& v) {
                   w.comm_port_->SetOperationTimeout(IntegerFromText(k, v, 0, kMostOperationTimeoutS));
                 }});
    // The in-circuit adapter: a wiring text per protocol, the FTDI cable's inverted lines and bit clock.
    for (const auto& [key, protocol] : {std::pair{"CommPort_WiringPic16", IcpProtocol::kPic16},
                                        std::pair{"CommPort_WiringAvr", IcpProtocol::kAvr}}) {
      const IcpProtocol column = protocol;
      t.push_back({key,
                   [column](TfrmMain& w) {
                     return QString::fromStdString(WiringText(w.AdapterSettings.wiring.For(column)));
                   },
                   [column](TfrmMain& w, const QString& k, const QString& v) {
                     const auto wiring = ParseWiring(v.toStdString(), DefaultWiring(column));
                     if (!wiring) ThrowMalformed(k, v);
                     w.AdapterSettings.wiring.For(column) = *wiring;
                   }});
    }
    t.push_back({"CommPort_FtdiInvertedLines",
                 [](TfrmMain& w) { return QString::number(w.AdapterSettings.ftdi.inverted_lines); },
                 [](TfrmMain& w, const QString& k, const QString& v) {
                   w.AdapterSettings.ftdi.inverted_lines =
                       static_cast<std::uint8_t>(IntegerFromText(k, v, 0, 0xFF));
                 }});
    t.push_back({"CommPort_FtdiBitClock",
                 [](TfrmMain& w) { return QString::number(w.AdapterSettings.ftdi.bit_clock_hz); },
                 [](TfrmMain& w, const QString& k, const QString& v) {
                   w.AdapterSettings.ftdi.bit_clock_hz =
                       IntegerFromText(k, v, FtdiSettings::kMinBitClockHz, FtdiSettings::kMaxBitClockHz);
                 }});
    t.push_back({"Panel1_Width", [](TfrmMain& w) { return QString::number(w.Splitter1->sizes().value(0)); },
                 [](TfrmMain& w, const QString& k, const QString& v) {
                   const int width = IntegerFromText(k, v, 0, kMostPanelWidth);
                   const QList<int> sizes = w.Splitter1->sizes();
                   int total = 0;
                   for (int s : sizes) total += s;
                   if (total <= 0) total = w.width();
                   w.Splitter1->setSizes({width, std::max(1, total - width)});
                 }});
    for (const auto& [component, member] :
         {std::pair{"CodeGrid", &TfrmMain::CodeGrid}, std::pair{"EEPROMGrid", &TfrmMain::EEPROMGrid}}) {
      const QString c = component;
      auto grid_of = [member = member](TfrmMain& w) { return w.*member; };
      t.push_back({c + "_Color", [=](TfrmMain& w) { return ColorText(grid_of(w)->Color()); },
                   [=](TfrmMain& w, const QString& k, const QString& v) {
                     grid_of(w)->SetColor(ColorFromText(k, v));
                   }});
      t.push_back({c + "_DataSize", [=](TfrmMain& w) { return DataSizeName(grid_of(w)->GetDataSize()); },
                   [=](TfrmMain& w, const QString& k, const QString& v) {
                     grid_of(w)->SetDataSize(DataSizeFromName(k, v));
                   }});
      t.push_back({c + "_DefaultColWidth",
                   [=](TfrmMain& w) { return QString::number(grid_of(w)->DefaultColWidth()); },
                   [=](TfrmMain& w, const QString& k, const QString& v) {
                     grid_of(w)->SetDefaultColWidth(IntegerFromText(k, v, 1, kMostGridPixels));
                   }});
      t.push_back({c + "_DefaultRowHeight",
                   [=](TfrmMain& w) { return QString::number(grid_of(w)->DefaultRowHeight()); },
                   [=](TfrmMain& w, const QString& k, const QString& v) {
                     grid_of(w)->SetDefaultRowHeight(IntegerFromText(k, v, 1, kMostGridPixels));
                   }});
      t.push_back({c + "_FixColWidth",
                   [=](TfrmMain& w) { return QString::number(grid_of(w)->FixColWidth()); },
                   [=](TfrmMain& w, const QString& k, const QString& v) {
                     grid_of(w)->SetFixColWidth(IntegerFromText(k, v, 1, kMostGridPixels));
                   }});
      t.push_back({c + "_FixedColor", [=](TfrmMain& w) { return ColorText(grid_of(w)->FixedColor()); },
                   [=](TfrmMain& w, const QString& k, const QString& v) {
                     grid_of(w)->SetFixedColor(ColorFromText(k, v));
                   }});
      t.push_back({c + "_Font",
                   [=](TfrmMain& w) { return FontText(grid_of(w)->font(), grid_of(w)->FontColor()); },
                   [=](TfrmMain& w, const QString& k, const QString& v) {
                     const auto [font, color] = FontFromText(k, v);
                     grid_of(w)->SetGridFont(font);
                     grid_of(w)->SetFontColor(color);
                   }});
      t.push_back({c + "_GridColCount",
                   [=](TfrmMain& w) { return QString::number(grid_of(w)->GridColCount()); },
                   [=](TfrmMain& w, const QString& k, const QString& v) {
                     grid_of(w)->SetGridColCount(IntegerFromText(k, v, 1, kMostGridColumns));
                   }});
      t.push_back({c + "_Options", [=](TfrmMain& w) { return GridOptionsText(grid_of(w)->Options()); },
                   [=](TfrmMain& w, const QString& k, const QString& v) {
                     grid_of(w)->SetOptions(GridOptionsFromText(k, v));
                   }});
      t.push_back({c + "_ViewMode", [=](TfrmMain& w) { return ViewModeName(grid_of(w)->ViewMode()); },
                   [=](TfrmMain& w, const QString& k, const QString& v) {
                     grid_of(w)->SetViewMode(ViewModeFromName(k, v));
                   }});
    }
    return t;
  }();
  return table;
}

void TfrmMain::RestoreStoredProperties() {
  settings_restored_ = true;
  RunShowingErrors(this, [this] {
    const auto settings = OpenSettings();
    if (settings->status() == QSettings::FormatError)
      throw std::runtime_error(QString::fromUtf8(Tr("The settings file \"%1\" cannot be read"))
                                   .arg(settings->fileName())
                                   .toStdString());
    settings->beginGroup(kSection);
    const QString placement = settings->value(kPlacementKey).toString();
    if (!placement.isEmpty()) restoreGeometry(QByteArray::fromBase64(placement.toLatin1()));
    // A missing key keeps the design value; a malformed one stops the restore with a message, and the
    // window goes on with the values read so far. The keys not read keep their stored text in the file
    // (until the user changes that setting), so one bad value does not reset all that follow it.
    // A number out of range keeps its default and its stored text too, but the restore goes on: the
    // value is whole, only beyond what the window can use.
    unreadable_settings_.clear();
    QString problem;
    QStringList out_of_range;
    for (const StoredProperty& property : StoredProperties()) {
      if (!settings->contains(property.key)) continue;
      if (problem.isEmpty()) {
        try {
          property.restore(*this, property.key, settings->value(property.key).toString());
          continue;
        } catch (const EStoredOutOfRange& e) {
          out_of_range << QString::fromStdString(e.what());
        } catch (const std::exception& e) {
          problem = QString::fromStdString(e.what());
        }
      }
      unreadable_settings_[property.key] = property.save(*this);
    }
    if (!out_of_range.isEmpty()) problem = (out_of_range << problem).join('\n').trimmed();
    settings->endGroup();
    settings->beginGroup(kRecentSection);
    std::vector<RecentFiles::Entry> entries;
    for (std::size_t i = 1; i <= RecentFiles::kMaxEntries; ++i) {
      const QString name = settings->value(QString("File%1").arg(i)).toString();
      if (name.isEmpty()) continue;
      bool ok = false;
      const int kind = settings->value(QString("Kind%1").arg(i), 1).toInt(&ok);
      entries.push_back({name.toStdString(), ok ? kind : 1});
    }
    settings->endGroup();
    recent_files_.Assign(std::move(entries));
    RebuildRecentFilesMenu();
    if (!problem.isEmpty()) throw std::runtime_error(problem.toStdString());
  });
  FormStorage1RestorePlacement();
}

void TfrmMain::FormStorage1RestorePlacement() {
  UpdateToolBarExecute();
  UpdateStatusBar();
  RunShowingErrors(this, [this] { ShowGridRange(); });
}

void TfrmMain::SaveStoredProperties() {
  QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath());
  const auto settings = OpenSettings();
  settings->beginGroup(kSection);
  settings->setValue(kPlacementKey, QString::fromLatin1(saveGeometry().toBase64()));
  for (const StoredProperty& property : StoredProperties()) {
    const QString value = property.save(*this);
    const auto unreadable = unreadable_settings_.find(property.key);
    if (unreadable != unreadable_settings_.end() && unreadable->second == value) continue;
    settings->setValue(property.key, value);
  }
  settings->endGroup();
  settings->beginGroup(kRecentSection);
  settings->remove("");
  int index = 1;
  for (const RecentFiles::Entry& entry : recent_files_.Entries()) {
    settings->setValue(QString("File%1").arg(index), QString::fromStdString(entry.name));
    settings->setValue(QString("Kind%1").arg(index), entry.kind);
    ++index;
  }
  settings->endGroup();
  CheckWritten(*settings);
}

}  // namespace zembrix
