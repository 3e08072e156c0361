#pragma once
// The site's one style sheet and its one script, written beside the pages.

namespace catalogue {

/// style.css: cards that reflow from one column on a phone to many on a desktop, visible focus
/// for the keyboard, and print rules (no search, cards kept whole, labels at their size).
extern const char kSiteStyle[];

/// site.js: the index's search, over the disks' texts and file names of search-index.js, as
/// one types; "#q=WORDS" in the address searches for WORDS, and the address follows the box.
extern const char kSiteScript[];

}  // namespace catalogue
