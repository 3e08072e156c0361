// The site that export --format html writes, opened from its folder in headless Chromium: the
// cards and their label pictures are drawn where the page lays them out, typing in the search
// box leaves only the disks that match, a disk's page shows its listing, hostile names stay
// text, and the pages fit a phone and print without their search.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/exports/browser.h"
#include "catalogue/exports/site/site_export.h"
#include "catalogue/exports/site_collection.h"
#include "catalogue/program_run.h"
#include "collection/store.h"

namespace catalogue {
namespace {

using testing::Browser;
using testing::Scratch;

/// A rectangle of the page, in CSS pixels.
struct Box {
  int left = 0, top = 0, width = 0, height = 0;
};

/// "x y w h;x y w h;..." as the page's script gives it.
std::vector<Box> Boxes(const std::string& text) {
  std::vector<Box> boxes;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ';')) {
    Box box;
    if (std::istringstream(item) >> box.left >> box.top >> box.width >> box.height)
      boxes.push_back(box);
  }
  return boxes;
}

constexpr const char kBoxesOf[] =
    "[...document.querySelectorAll(%s)].filter(e => { const r = e.getBoundingClientRect(); "
    "return r.bottom > 0 && r.top < innerHeight; }).map(e => { const r = "
    "e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round)"
    ".join(' '); }).join(';')";

/// A screenshot's pixels.
class Picture {
 public:
  explicit Picture(const std::string& png) : png_(png) {
    surface_ = cairo_image_surface_create_from_png_stream(
        [](void* self, unsigned char* data, unsigned int length) {
          auto* picture = static_cast<Picture*>(self);
          if (picture->read_ + length > picture->png_.size()) return CAIRO_STATUS_READ_ERROR;
          std::copy_n(picture->png_.data() + picture->read_, length, data);
          picture->read_ += length;
          return CAIRO_STATUS_SUCCESS;
        },
        this);
    cairo_surface_flush(surface_);
  }
  ~Picture() { cairo_surface_destroy(surface_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }

  /// The pixels of `box` darker than mid-grey: the dots of a label's ink, or text.
  int DarkIn(const Box& box) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    int dark = 0;
    for (int y = std::max(0, box.top); y < std::min(height(), box.top + box.height); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = std::max(0, box.left); x < std::min(width(), box.left + box.width); ++x) {
        if (((row[x] >> 8) & 0xFF) < 128) ++dark;
      }
    }
    return dark;
  }

 private:
  std::string png_;
  std::size_t read_ = 0;
  cairo_surface_t* surface_ = nullptr;
};

std::string BoxesOf(const std::string& selector) {
  std::string script = kBoxesOf;
  return script.replace(script.find("%s"), 2, testing::Quoted(selector));
}

class SiteInBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    chromium_ = testing::FindChromium();
    if (chromium_.empty()) return;
    scratch_ = new Scratch;
    {
      Store store(*scratch_ / "c.sqlite", Access::kWrite);
      testing::RecordCollection(store, 50, false);
      store.Record(testing::HostileDisk());
      ExportSite(store, Site());
    }
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  void SetUp() override {
    if (chromium_.empty()) GTEST_SKIP() << "no chromium to open the site in";
    profile_ = std::make_unique<Scratch>();
    browser_ = std::make_unique<Browser>(chromium_, profile_->path());
  }
  void TearDown() override {
    browser_.reset();
    profile_.reset();
  }

  static std::string Site() { return *scratch_ / "site"; }
  static std::string Url(const std::string& page) { return "file://" + Site() + "/" + page; }

  /// Keeps a screenshot where QUORVENT_SCREENSHOTS names a folder, to look at.
  static void Keep(const std::string& png, const std::string& name) {
    if (const char* folder = std::getenv("QUORVENT_SCREENSHOTS"))
      std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << png;
  }

  /// The ids of the cards the search leaves.
  std::string ShownCards() {
    return browser_->Evaluate(
        "[...document.querySelectorAll('#disks > li')].filter(e => !e.hidden).map(e => e.id)"
        ".join(' ')");
  }

  static std::string chromium_;
  static Scratch* scratch_;
  std::unique_ptr<Scratch> profile_;
  std::unique_ptr<Browser> browser_;
};

std::string SiteInBrowser::chromium_;
Scratch* SiteInBrowser::scratch_ = nullptr;

TEST_F(SiteInBrowser, TheIndexDrawsEachCardWithItsLabelPictureWhereTheCardIs) {
  browser_->Open(Url("index.html"), 1280, 900);
  EXPECT_EQ(browser_->Evaluate("document.querySelectorAll('#disks > li').length"), "51");
  EXPECT_EQ(browser_->Evaluate("document.querySelectorAll('#disks img[loading=lazy]').length"),
            "50");
  // The pictures on the screen are loaded and are PNGs the browser could decode.
  browser_->WaitFor(
      "[...document.images].filter(i => i.getBoundingClientRect().top < innerHeight)"
      ".every(i => i.complete && i.naturalWidth === 468)");
  const std::vector<Box> pictures = Boxes(browser_->Evaluate(BoxesOf("#disks img")));
  const std::vector<Box> cards = Boxes(browser_->Evaluate(BoxesOf("#disks > li")));
  ASSERT_GE(pictures.size(), 3u);
  const std::string png = browser_->Screenshot();
  Keep(png, "index.png");
  Picture shot(png);
  ASSERT_TRUE(shot.ok());
  ASSERT_EQ(shot.width(), 1280);
  for (const Box& box : pictures) {
    // A label's frame and text: hundreds of dark pixels in each picture.
    EXPECT_GT(shot.DarkIn(box), 500) << box.left << "," << box.top;
  }
  // Below the header, the ink is on the cards and nowhere else.
  const int top = cards.front().top;
  int dark_outside = shot.DarkIn({0, top, 1280, 900 - top});
  for (const Box& card : cards) dark_outside -= shot.DarkIn(card);
  EXPECT_EQ(dark_outside, 0);
}

TEST_F(SiteInBrowser, TypingInTheSearchBoxLeavesTheDisksThatHoldTheFile) {
  browser_->Open(Url("index.html"), 1280, 900);
  browser_->Press("/");  // the key that goes to the search box
  ASSERT_EQ(browser_->Evaluate("document.activeElement.id"), "q");
  browser_->Type("treasure.dat");
  browser_->WaitFor("document.getElementById('shown').textContent !== ''");
  std::string expected;
  for (int disk = 1; disk <= 50; ++disk) {
    if (testing::HoldsTreasure(disk))
      expected += (expected.empty() ? "d" : " d") + std::to_string(disk);
  }
  expected += " d51";  // the hostile disk holds it too
  EXPECT_EQ(ShownCards(), expected);
  EXPECT_EQ(browser_->Evaluate("document.querySelector('#d7 .hits').textContent"),
            "\\TREASURE.DAT");
  EXPECT_EQ(browser_->Evaluate("location.hash"), "#q=treasure.dat");
  // A disk's own name or file name, through the address.
  browser_->Open(Url("index.html#q=OWN00021"), 1280, 900);
  EXPECT_EQ(ShownCards(), "d21");
  browser_->Open(Url("index.html#q=no%20such%20file"), 1280, 900);
  EXPECT_EQ(ShownCards(), "");
  EXPECT_EQ(browser_->Evaluate("document.getElementById('shown').textContent"), "0 of 51 disks");
}

TEST_F(SiteInBrowser, HostileNamesStayTextInTheIndexAndTheDiskPage) {
  browser_->Open(Url("index.html#q=%3Cscript%3E"), 1280, 900);
  EXPECT_EQ(ShownCards(), "d51");
  // The page's own two scripts and no element of a name.
  EXPECT_EQ(browser_->Evaluate("document.scripts.length"), "2");
  EXPECT_EQ(browser_->Evaluate("document.querySelectorAll('#disks b b, #disks script').length"),
            "0");
  EXPECT_EQ(browser_->Evaluate("document.querySelector('#d51 b').textContent"),
            "\u2022<b>\u2190[2J&X\u263a");
  EXPECT_EQ(browser_->Evaluate("document.querySelector('#d51 .hits').textContent"),
            "\\<script>.TXT, \\SCRIPT~1.TXT (<script>alert(1)</script>.TXT)");

  browser_->Open(Url("disks/51.html"), 1280, 900);
  EXPECT_EQ(browser_->Evaluate("document.scripts.length"), "0");
  const std::string listing =
      browser_->Evaluate("document.querySelector('pre.listing').textContent");
  EXPECT_NE(listing.find(" Volume in drive A is \u2022<b>\u2190[2J&X\u263a\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("\n<SCRIPT> TXT        8   6-14-93   9:12a\n"), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("        5 File(s)    1400000 bytes free"), std::string::npos);
  for (const std::string name : {"<script>.TXT", "<script>alert(1)</script>.TXT"}) {
    EXPECT_EQ(browser_->Evaluate("[...document.querySelectorAll('table.files td')].some(td => "
                                 "td.textContent === " +
                                 testing::Quoted(name) + ")"),
              "true")
        << name;
  }
  Keep(browser_->Screenshot(), "disk.png");
}

TEST_F(SiteInBrowser, PagesFitAPhoneAndPrintWithoutTheSearch) {
  for (const char* page : {"index.html", "disks/7.html", "duplicates.html"}) {
    browser_->Open(Url(page), 390, 844);
    EXPECT_LE(std::stoi(browser_->Evaluate("document.documentElement.scrollWidth")), 390) << page;
  }
  browser_->Open(Url("index.html"), 390, 844);
  Keep(browser_->Screenshot(), "phone.png");
  browser_->Media("print");
  EXPECT_EQ(browser_->Evaluate("getComputedStyle(document.getElementById('find')).display"),
            "none");
}

}  // namespace
}  // namespace catalogue
