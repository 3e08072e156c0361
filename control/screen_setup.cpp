// Adapting to the display at start, and the captions of the menu.

#include <cstddef>
#include <string_view>

#include "codes/error_numbers.h"
#include "control/menu.h"
#include "services/errors.h"
#include "services/listing_file.h"
#include "services/screen.h"
#include "services/text.h"

namespace quorvent {
namespace {

// The program's start-up data: the four captions, each followed by a comma.
constexpr std::string_view kCaptionData =
    " [1] Read Drive A, [2] Read Drive B, [3] Print Label, [4] Clear Screen,";

// Reads items of the start-up data one after the other.
class DataReader {
 public:
  explicit DataReader(std::string_view data) : data_(data) {}

  Text Next() {
    if (position_ > data_.size()) RaiseError(kOutOfData);
    while (position_ < data_.size() &&
           (data_[position_] == ' ' || data_[position_] == '\t' || data_[position_] == '\n')) {
      ++position_;
    }
    const std::size_t comma = data_.find(',', position_);
    const std::size_t end = comma == std::string_view::npos ? data_.size() : comma;
    std::string_view item = data_.substr(position_, end - position_);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    position_ = end + 1;
    return Text(item);
  }

 private:
  std::string_view data_;
  std::size_t position_ = 0;
};

}  // namespace

HandlerOutcome HeightProbeHandler() {
  if (OrigRows == 50) {
    OrigRows = 43;
    return RetryFailed();
  }
  OrigRows = 25;
  return ContinueAfterFailed();
}

HandlerOutcome GraphicsProbeHandler() {
  ForeColor = 2;
  return ContinueAfterFailed();
}

HandlerOutcome TextSizeHandler() {
  WorkRows = 25;
  return RetryFailed();
}

void ScreenSetup() {
  Statement([] { OrigRows = 50; });
  Statement([] { InstallHandler(HeightProbeHandler); });
  Statement([] { MoveCursor(OrigRows, 1); });
  Statement([] { ForeColor = 15; });
  Statement([] { InstallHandler(GraphicsProbeHandler); });
  Statement([] { SetScreenMode(1); });
  Statement([] { SetScreenMode(0); });
  Statement([] { WorkRows = 43; });
  Statement([] { InstallHandler(TextSizeHandler); });
  Statement([] { SetTextSize(80, WorkRows); });
  Statement([] { InstallHandler(nullptr); });
}

void Init() {
  // The commands below the menu end by giving the screen back to it.
  AttachMenuRedraw(MenuPanel);
  ScreenSetup();
  SetColors(ForeColor, 1);
  DataReader captions(kCaptionData);
  for (auto& item : MenuItems) AssignFixedField(item, captions.Next());
  EraseScreen();
  MenuPanel();
}

}  // namespace quorvent
