// The display of a run without a terminal: the model is kept, nothing is drawn.

#include <memory>

#include "services/platform/display.h"

namespace quorvent {
namespace {

class HeadlessDisplay : public Display {
 public:
  DisplayCapabilities Capabilities() const override { return {}; }
  void Show(const ScreenView&) override {}
  void Bell() override {}
  void Suspend() override {}
  void Resume() override {}
  void Restore() override {}
};

}  // namespace

std::unique_ptr<Display> MakeHeadlessDisplay() { return std::make_unique<HeadlessDisplay>(); }

}  // namespace quorvent
