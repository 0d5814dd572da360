// ParameterTree: the device panel's tree of parameters, a view of the open device's DeviceState. It builds
// its rows when the description changes and redraws only the parameters the state says changed. A click
// only selects a row: a setting changes by a double click, Enter, or the context menu, so that a stray
// click never changes what a Write puts on the chip; Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) in the tree undo
// and redo the user's changes of settings. Choice texts are edited in place with F2 (the ID to write), or
// with a double click on a text parameter's value.
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <vector>

namespace zembrix {

class DeviceState;

class ParameterTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit ParameterTree(QWidget* parent = nullptr);
  ~ParameterTree() override;

  // The state shown (nullptr: none); the tree follows its changes until another one is set.
  void SetState(DeviceState* state);

  // The node an item shows (-1 for none), and the item of a node.
  std::int32_t NodeOf(const QTreeWidgetItem* item) const;
  QTreeWidgetItem* ItemOf(std::int32_t node) const;

  // What a double click, Enter or the context menu do on an item: a choice becomes its parameter's
  // value; a parameter changes nothing.
  void ChooseItem(QTreeWidgetItem* item);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Rebuild();
  void Redraw(std::int32_t parameter);
  void DrawNode(std::int32_t node);
  void OnItemChanged(QTreeWidgetItem* item);
  void OnDoubleClick(QTreeWidgetItem* item);
  void Undo();
  void Redo();

  DeviceState* state_ = nullptr;
  int subscription_ = 0;
  std::vector<QTreeWidgetItem*> items_;
  bool drawing_ = false;
};

}  // namespace zembrix
