// The parameter tree as a view of the device state, and the user's ways of changing a setting in it.
#include "ui/devices/parameter_tree.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include "devices/device_state.h"
#include "devices/parameters.h"
#include "ui/devices/parameter_icons.h"
#include "ui/message_seam.h"

namespace zembrix {
namespace {

constexpr int kNodeIndexRole = Qt::UserRole;

bool IsUndoKey(const QKeyEvent* key) {
  return key->matches(QKeySequence::Undo);
}

bool IsRedoKey(const QKeyEvent* key) {
  return key->matches(QKeySequence::Redo) ||
         key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z) ||
         key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
}

}  // namespace

ParameterTree::ParameterTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setIndentation(19);
  setIconSize(QSize(16, 16));
  // A double click chooses, so only F2 opens the editor on its own (a text parameter's double click
  // opens it too, see OnDoubleClick).
  setEditTriggers(QAbstractItemView::EditKeyPressed);
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (!drawing_) RunShowingErrors(this, [&] { OnItemChanged(item); });
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { RunShowingErrors(this, [&] { OnDoubleClick(item); }); });
}

ParameterTree::~ParameterTree() {
  SetState(nullptr);
}

void ParameterTree::SetState(DeviceState* state) {
  if (state_ != nullptr) state_->Unsubscribe(subscription_);
  state_ = state;
  subscription_ = 0;
  if (state_ != nullptr)
    subscription_ = state_->Subscribe([this](const DeviceChange& change) {
      if (change.kind == DeviceChangeKind::kDescription) Rebuild();
      if (change.kind == DeviceChangeKind::kParameters)
        for (std::int32_t parameter : change.parameters) Redraw(parameter);
    });
  Rebuild();
}

std::int32_t ParameterTree::NodeOf(const QTreeWidgetItem* item) const {
  return item == nullptr ? -1 : item->data(0, kNodeIndexRole).toInt();
}

QTreeWidgetItem* ParameterTree::ItemOf(std::int32_t node) const {
  return node >= 0 && static_cast<std::size_t>(node) < items_.size() ? items_[static_cast<std::size_t>(node)]
                                                                     : nullptr;
}

void ParameterTree::Rebuild() {
  drawing_ = true;
  clear();
  items_.clear();
  drawing_ = false;
  if (state_ == nullptr) return;
  drawing_ = true;
  const TNodesData& nodes = state_->Nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const TNodeData& node = nodes[i];
    QTreeWidgetItem* item = nullptr;
    if (node.IsParameter() || node.Parent >= static_cast<std::int32_t>(items_.size())) {
      item = new QTreeWidgetItem(this);
    } else {
      item = new QTreeWidgetItem(items_[static_cast<std::size_t>(node.Parent)]);
      item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    item->setData(0, kNodeIndexRole, static_cast<int>(i));
    items_.push_back(item);
  }
  drawing_ = false;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].IsParameter()) Redraw(static_cast<std::int32_t>(i));
}

void ParameterTree::Redraw(std::int32_t parameter) {
  if (state_ == nullptr) return;
  DrawNode(parameter);
  for (std::int32_t choice : ChoicesOf(state_->Nodes(), parameter)) DrawNode(choice);
}

void ParameterTree::DrawNode(std::int32_t index) {
  QTreeWidgetItem* item = ItemOf(index);
  if (item == nullptr) return;
  const TNodesData& nodes = state_->Nodes();
  const TNodeData& node = nodes[static_cast<std::size_t>(index)];
  drawing_ = true;
  item->setIcon(0, ParameterIcon(node.ImageIndex));
  QFont font = this->font();
  if (node.IsParameter()) {
    // A value that did not come from the chip or from the user is a guess: it says so, in grey italics,
    // and a Read that could not decode it marks it "(not read)".
    const bool confirmed = IsConfirmed(node) || node.Selected < 0;
    item->setText(
        0, QString::fromStdString(node.Origin == ValueOrigin::voNotRead ? ParameterLine(node) : node.Text));
    // The whole line, which a narrow panel cuts, and where its value came from.
    item->setToolTip(
        0, node.Selected < 0 ? item->text(0) : item->text(0) + "\n" + QString(ValueOriginText(node.Origin)));
    font.setItalic(!confirmed);
    item->setForeground(0, confirmed ? palette().text() : palette().placeholderText());
  } else {
    // The chosen choice of each parameter stands out.
    item->setText(0, QString::fromStdString(node.Text));
    item->setToolTip(0, item->text(0));
    font.setBold(static_cast<std::size_t>(node.Parent) < nodes.size() &&
                 nodes[static_cast<std::size_t>(node.Parent)].Selected == index);
  }
  item->setFont(0, font);
  drawing_ = false;
}

void ParameterTree::ChooseItem(QTreeWidgetItem* item) {
  if (state_ != nullptr && item != nullptr) state_->ChooseNode(NodeOf(item));
}

void ParameterTree::OnItemChanged(QTreeWidgetItem* item) {
  if (state_ == nullptr || item == nullptr) return;
  // The view shows the state, not the editor's text: when the edit changes nothing the row is redrawn.
  if (!state_->EditChoiceText(NodeOf(item), item->text(0).toStdString())) DrawNode(NodeOf(item));
}

void ParameterTree::OnDoubleClick(QTreeWidgetItem* item) {
  if (state_ == nullptr || item == nullptr) return;
  const std::int32_t node = NodeOf(item);
  const TNodesData& nodes = state_->Nodes();
  if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) return;
  const TNodeData& data = nodes[static_cast<std::size_t>(node)];
  if (data.IsParameter()) return;  // it opens or closes, as any tree row does
  // A text parameter's only choice is its value already: what there is to change is its text.
  if (IsTextParameter(nodes, data.Parent) && nodes[static_cast<std::size_t>(data.Parent)].Selected == node) {
    editItem(item);
    return;
  }
  ChooseItem(item);
}

bool ParameterTree::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Ctrl+Z here is the tree's: the window's Undo acts on the image shown, not on the settings.
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsUndoKey(key) || IsRedoKey(key)) {
      event->accept();
      return true;
    }
  }
  return QTreeWidget::event(event);
}

void ParameterTree::keyPressEvent(QKeyEvent* event) {
  if (IsUndoKey(event)) {
    Undo();
    return;
  }
  if (IsRedoKey(event)) {
    Redo();
    return;
  }
  QTreeWidgetItem* item = currentItem();
  // While a text is edited, Enter is the editor's: it hands the text over.
  if (state() != QAbstractItemView::EditingState &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && item != nullptr &&
      state_ != nullptr && event->modifiers() == Qt::NoModifier) {
    if (item->parent() == nullptr)
      item->setExpanded(!item->isExpanded());
    else
      RunShowingErrors(this, [&] { ChooseItem(item); });
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void ParameterTree::contextMenuEvent(QContextMenuEvent* event) {
  QTreeWidgetItem* item =
      event->reason() == QContextMenuEvent::Keyboard ? currentItem() : itemAt(event->pos());
  if (state_ == nullptr || item == nullptr) return;
  const TNodesData& nodes = state_->Nodes();
  const std::int32_t node = NodeOf(item);
  if (node < 0 || static_cast<std::size_t>(node) >= nodes.size()) return;
  const std::int32_t parameter = nodes[static_cast<std::size_t>(node)].IsParameter()
                                     ? node
                                     : nodes[static_cast<std::size_t>(node)].Parent;
  QMenu menu(this);
  menu.setObjectName("mnParameter");
  // The parameter's choices, its value ticked: picking one makes it the value.
  const bool text_parameter = IsTextParameter(nodes, parameter);
  for (std::int32_t choice : ChoicesOf(nodes, parameter)) {
    // A catalogue's "&" is a character, not a mnemonic.
    QAction* action = menu.addAction(QString::fromStdString(nodes[static_cast<std::size_t>(choice)].Text)
                                         .replace('&', QStringLiteral("&&")));
    action->setCheckable(true);
    action->setChecked(nodes[static_cast<std::size_t>(parameter)].Selected == choice);
    connect(action, &QAction::triggered, this,
            [this, choice] { RunShowingErrors(this, [&] { state_->ChooseNode(choice); }); });
  }
  if (text_parameter) {
    QAction* edit = menu.addAction(tr("&Edit the text"));
    edit->setObjectName("actEditText");
    edit->setShortcut(QKeySequence(Qt::Key_F2));
    QTreeWidgetItem* choice_item = ItemOf(ChoicesOf(nodes, parameter).front());
    connect(edit, &QAction::triggered, this, [this, choice_item] {
      if (choice_item->parent() != nullptr) choice_item->parent()->setExpanded(true);
      setCurrentItem(choice_item);
      editItem(choice_item);
    });
  }
  menu.addSeparator();
  QAction* undo = menu.addAction(tr("&Undo the change"), this, [this] { Undo(); });
  undo->setObjectName("actUndoParameter");
  undo->setShortcut(QKeySequence::Undo);
  undo->setEnabled(state_->CanUndo());
  QAction* redo = menu.addAction(tr("&Redo the change"), this, [this] { Redo(); });
  redo->setObjectName("actRedoParameter");
  redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  redo->setEnabled(state_->CanRedo());
  menu.exec(event->globalPos());
}

void ParameterTree::Undo() {
  if (state_ != nullptr) RunShowingErrors(this, [&] { state_->Undo(); });
}

void ParameterTree::Redo() {
  if (state_ != nullptr) RunShowingErrors(this, [&] { state_->Redo(); });
}

}  // namespace zembrix
