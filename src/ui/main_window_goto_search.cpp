// Go to and search from the main window: the two modeless dialogs are created on first use and kept;
// their buttons run the window's handlers on whichever grid is active at that moment.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "image/goto_search.h"
#include "ui/combo_dig_edit.h"
#include "ui/goto_search_dialogs.h"
#include "ui/hex_grid.h"
#include "ui/main_window.h"
#include "ui/message_seam.h"

namespace zembrix {

void TfrmMain::GotoAddrExecute() {
  if (!goto_form_) goto_form_ = new TfrmGoTo(this);
  goto_form_->bbGoto->disconnect(this);
  connect(goto_form_->bbGoto, &QPushButton::clicked, this,
          [this] { RunShowingErrors(goto_form_, [this] { DoGoToAddrExecute(); }); });
  goto_form_->show();
  goto_form_->raise();
  goto_form_->activateWindow();
}

void TfrmMain::DoGoToAddrExecute() {
  const std::int32_t address = goto_form_->edGotoAddr->Value();
  const std::optional<std::int64_t> cell = GoToAddress(active_grid_->Image(), address);
  if (!cell) {
    AskUser({goto_form_, QMessageBox::Warning, QString(),
             QString::fromStdString(AddressOutOfRangeMessage(active_grid_->Image())), QMessageBox::Abort,
             QMessageBox::Abort});
    return;
  }
  active_grid_->MoveToCellNumber(*cell);
  // The user goes on typing in the grid where it now stands.
  activateWindow();
  active_grid_->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::SearchExecute() {
  if (!search_form_) search_form_ = new TfrmSearch(this);
  search_form_->bbFind->disconnect(this);
  search_form_->bbFindNext->disconnect(this);
  connect(search_form_->bbFind, &QPushButton::clicked, this,
          [this] { RunShowingErrors(search_form_, [this] { DoSearchExecute(); }); });
  connect(search_form_->bbFindNext, &QPushButton::clicked, this,
          [this] { RunShowingErrors(search_form_, [this] { DoSearchNextExecute(); }); });
  search_form_->show();
  search_form_->raise();
  search_form_->activateWindow();
}

void TfrmMain::DoSearchExecute() {
  Searching(0);
}

void TfrmMain::DoSearchNextExecute() {
  Searching(active_grid_->CurrentCellNumber() + 1);
}

void TfrmMain::Searching(std::int64_t from_cell) {
  const MemoryImage& image = active_grid_->Image();
  // Edit > Find next also searches while the dialog is hidden; its messages then belong to the window.
  QWidget* owner = search_form_->isVisible() ? static_cast<QWidget*>(search_form_) : this;
  const auto warn = [owner](const QString& text) {
    AskUser({owner, QMessageBox::Warning, QString(), text, QMessageBox::Ok, QMessageBox::Ok});
  };
  if (search_form_->SearchKind() == TfrmSearch::skValue) {
    const std::int32_t value = search_form_->edValue->Value();
    if (const std::optional<std::string> refusal = SearchValueRefusal(image, value)) {
      warn(QString::fromStdString(*refusal));
      return;
    }
    const std::optional<std::int64_t> cell = zembrix::Searching(image, value, from_cell);
    if (!cell) {
      warn(QString::fromUtf8(Tr(kValueNotFound)));
      return;
    }
    active_grid_->MoveToCellNumber(*cell);
    return;
  }
  const bool text = search_form_->SearchKind() == TfrmSearch::skText;
  const std::string typed = search_form_->edSequence->text().toStdString();
  const std::vector<std::uint8_t> pattern = text ? TextSearchBytes(typed) : ParseByteSequence(typed);
  const bool ignore_case = text && search_form_->chIgnoreCase->isChecked();
  const std::optional<SearchMatch> match = FindBytes(image, pattern, from_cell, ignore_case);
  if (!match) {
    warn(QString::fromUtf8(Tr(text ? kTextNotFound : kBytesNotFound)));
    return;
  }
  // The first cell of the match is the current one, so that "Find next" goes on from the cell after it.
  active_grid_->SetSelection(active_grid_->Layout().CellOfNumber(match->last_cell),
                             active_grid_->Layout().CellOfNumber(match->first_cell));
}

}  // namespace zembrix
