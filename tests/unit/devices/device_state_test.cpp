// The device state as a document: what its listeners are told, the user's history, and what ends it.
#include <gtest/gtest.h>

#include <stdexcept>

#include "devices/catalogue.h"
#include "devices/device_state.h"

namespace zembrix {
namespace {

// Node 0 the lock mode (choices 1 and 2) of the lock area, node 3 the ID text (choice 4).
constexpr const char* kChip =
    "[Chip T]\nInitClass=K\n"
    "Area_1_content=LOCK|Lock bits\nArea_1_data=LOCKBITS,0,0,8\n"
    "Area_2_content=ID|ID\nArea_2_data=ID,0,0,8\n"
    "Param_1_content=Lock mode|LB|LOCKBITS\n"
    "Param_1_choice1=Open\nParam_1_choice1_data=11xxxxxx\n"
    "Param_1_choice2=Locked\nParam_1_choice2_data=00xxxxxx\n"
    "Param_2_content=Identity|ID|ID\nParam_2_choice1=1234\n";

struct Loaded {
  Loaded() {
    DeviceCatalogue catalogue;
    catalogue.AddText(kChip);
    DeviceDescription description;
    EXPECT_FALSE(ReadDescription(catalogue, "T", description));
    state.Subscribe([this](const DeviceChange& change) { changes.push_back(change); });
    state.Load(std::move(description));
    changes.clear();
  }
  std::vector<std::vector<std::int32_t>> ParameterChanges() const {
    std::vector<std::vector<std::int32_t>> result;
    for (const DeviceChange& change : changes)
      if (change.kind == DeviceChangeKind::kParameters) result.push_back(change.parameters);
    return result;
  }
  DeviceState state;
  std::vector<DeviceChange> changes;
};

TEST(DeviceState, ListenersHearWhichParametersChangedAndNothingForNoChange) {
  Loaded t;
  EXPECT_TRUE(t.state.ChooseNode(2));
  EXPECT_FALSE(t.state.ChooseNode(2));  // already the chosen value
  EXPECT_FALSE(t.state.ChooseNode(0));  // a parameter row chooses nothing
  t.state.ShowChipText(3, "ABCD");
  t.state.DecodeParams("LOCKBITS", 0xFF);
  EXPECT_EQ(t.ParameterChanges(), (std::vector<std::vector<std::int32_t>>{{0}, {3}, {0}}));
  EXPECT_EQ(t.state.Nodes()[0].Text, "Lock mode: Open");
  EXPECT_EQ(t.state.Nodes()[3].Text, "Identity: ABCD");
  EXPECT_EQ(t.state.Nodes()[3].Origin, ValueOrigin::voRead);

  t.changes.clear();
  t.state.SetAreaTicked(1, true);
  t.state.SetAreaTicked(1, true);
  ASSERT_EQ(t.changes.size(), 1u);
  EXPECT_EQ(t.changes[0].kind, DeviceChangeKind::kTicks);
  EXPECT_EQ(t.state.TickedAreas(), std::vector<std::size_t>{1});
}

TEST(DeviceState, TheUsersChangesUndoAndRedoWithTheirOriginsAndBits) {
  Loaded t;
  const std::uint16_t open = t.state.EncodeParams("LOCKBITS");
  ASSERT_TRUE(t.state.ChooseNode(2));
  ASSERT_TRUE(t.state.EditChoiceText(4, "C0DE"));
  ASSERT_TRUE(t.state.SetParamByChoiceText("LB", "1"));
  EXPECT_EQ(t.state.EncodeParams("LOCKBITS"), open);

  EXPECT_TRUE(t.state.Undo());  // the --set
  EXPECT_EQ(t.state.Nodes()[0].Selected, 2);
  EXPECT_NE(t.state.EncodeParams("LOCKBITS"), open);
  EXPECT_TRUE(t.state.Undo());  // the edited text
  EXPECT_EQ(t.state.Nodes()[4].Text, "1234");
  EXPECT_EQ(t.state.Nodes()[3].Text, "Identity: 1234");
  EXPECT_TRUE(t.state.Undo());  // the first choice
  EXPECT_EQ(t.state.Nodes()[0].Selected, 1);
  EXPECT_EQ(t.state.Nodes()[0].Origin, ValueOrigin::voCatalogue);
  EXPECT_FALSE(t.state.Undo());

  EXPECT_TRUE(t.state.Redo());
  EXPECT_EQ(t.state.Nodes()[0].Selected, 2);
  EXPECT_EQ(t.state.Nodes()[0].Origin, ValueOrigin::voChosen);
  EXPECT_EQ(t.ParameterChanges().back(), std::vector<std::int32_t>{0});
  // A new change forgets what could be redone.
  ASSERT_TRUE(t.state.ChooseNode(1));
  EXPECT_FALSE(t.state.CanRedo());
}

TEST(DeviceState, WhatTheChipGaveEndsTheHistoryAndAFailedChangeLeavesNothing) {
  Loaded t;
  ASSERT_TRUE(t.state.ChooseNode(2));
  t.state.DecodeParams("LOCKBITS", 0xFF);  // a Read: the chip's value now
  EXPECT_FALSE(t.state.CanUndo());
  EXPECT_EQ(t.state.Nodes()[0].Selected, 1);

  ASSERT_TRUE(t.state.ChooseNode(2));
  t.state.DecodeParams("FUSES", 0);  // a change of nothing keeps it
  EXPECT_TRUE(t.state.CanUndo());

  const TNodesData before = t.state.Nodes();
  t.changes.clear();
  EXPECT_THROW(t.state.ChangeNodes([](TNodesData& nodes) {
    nodes[0].Text = "half done";
    throw std::runtime_error("stop");
  }),
               std::runtime_error);
  EXPECT_EQ(t.state.Nodes(), before);
  EXPECT_TRUE(t.changes.empty());
  EXPECT_TRUE(t.state.CanUndo());
}

}  // namespace
}  // namespace zembrix
