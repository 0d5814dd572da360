// The numbers a board writes before the "=" of its data lines. The wire rules let that text be anything,
// and boards count in bytes, words or lines, so no unit is assumed: where every data line of a reply
// starts with a hexadecimal number and the numbers advance, they must advance evenly. A lost line and a
// repeated one in the same reply keep the value count right; only their numbers show the shift.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zembrix {

class ReplyLineNumbers {
 public:
  // One data line that brought values: the line's text up to its "=" (what came before the line's start,
  // such as the line end after an echo, is passed over). well_formed: its values ended at its CR LF.
  void Add(std::string_view text_before_equals, bool well_formed);

  // The data lines whose values ended at their CR LF, so far: the reply's progress, which noise on the
  // line hardly ever imitates.
  std::int64_t WellFormedLines() const { return well_formed_; }

  // The step is the advance most lines show (the smaller on a tie); a line whose number repeats, goes back
  // or skips ends with EDeviceError: "Is not valid answer from programmer!" and a line naming the
  // expected and the received text. Only the first step may be shorter, for a board whose first line
  // ends at an alignment. Replies whose texts are not all numbers, or whose numbers never advance, pass.
  void Check() const;

 private:
  struct Line {
    std::uint64_t number;
    std::string text;
  };
  std::vector<Line> lines_;
  bool numbered_ = true;
  std::int64_t well_formed_ = 0;
};

}  // namespace zembrix
