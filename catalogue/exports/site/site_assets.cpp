/*
 * Holds the style sheet and the search script of the exported site as two string constants, which
 * ExportSite writes out as style.css and site.js. The script runs in the reader's browser: it
 * pairs each entry of window.quorventIndex with its card in the page, then hides or shows the
 * cards as the words in the box change. Both texts depend on the ids and class names of the pages,
 * so a renamed one has to change there too. An edit here changes the file's fingerprint, and the
 * next export writes that file again.
 */
#include "catalogue/exports/site/site_assets.h"

namespace catalogue {

// The text is a raw string, so backslashes and quotes stand as they are. The hidden rule needs its
// !important: a display set by a class would otherwise win over the attribute with which the
// script hides cards. Card columns are at least 20.5rem wide, or the whole width on a narrower
// screen, so nothing runs off the side. The fixed aspect ratio keeps a picture's place while it
// loads: 312 pixels wide gives about 287 high. In print, a 3.5in column less two paddings of
// .75rem, at 16 pixels a rem, leaves about 3.25in for the label.
const char kSiteStyle[] = R"css(/* quorvent-catalogue: the collection's pages */
:root { --ink: #1d1d1b; --paper: #f3f0e8; --card: #fff; --line: #c9c3b4; --soft: #5d5a52;
        --mark: #0b5cad; --bad: #a3211a; }
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body { margin: 0; padding: 0 1rem 2rem; background: var(--paper); color: var(--ink);
       font: 1rem/1.45 system-ui, -apple-system, "Segoe UI", sans-serif; }
header { max-width: 90rem; margin: 0 auto; padding: 1rem 0 .5rem; }
main { max-width: 90rem; margin: 0 auto; }
h1 { font-size: 1.6rem; margin: .3rem 0; }
h2 { font-size: 1.2rem; margin: 1.6rem 0 .5rem; }
h3 { font-size: 1rem; margin: 1rem 0 .3rem; }
a { color: var(--mark); }
a:focus-visible, input:focus-visible { outline: 3px solid var(--mark); outline-offset: 2px; }
code, pre, .at { font-family: ui-monospace, "DejaVu Sans Mono", monospace; }
.note { color: var(--soft); }
[hidden] { display: none !important; }
#find { display: flex; flex-wrap: wrap; gap: .5rem; align-items: center; margin: .8rem 0; }
#q { flex: 1 1 16rem; max-width: 32rem; font: inherit; padding: .45rem .6rem;
     border: 1px solid var(--line); border-radius: .3rem; background: var(--card); }
#shown { color: var(--soft); }
.cards { list-style: none; margin: 0; padding: 0; display: grid; gap: 1rem;
         grid-template-columns: repeat(auto-fill, minmax(min(100%, 20.5rem), 1fr)); }
.cards > li { background: var(--card); border: 1px solid var(--line); border-radius: .4rem;
              padding: .75rem; overflow-wrap: anywhere; }
.cards > li > a { display: block; text-decoration: none; color: inherit; }
.cards > li > a:hover b, .cards > li > a:focus b { text-decoration: underline; }
.cards b { display: block; font-size: 1.1rem; margin-top: .4rem; }
.cards img, .disk img { display: block; flex: none; width: 312px; max-width: 100%; height: auto;
                        aspect-ratio: 468 / 431; background: #fff; border: 1px solid #e4e0d6; }
.cards p { margin: .25rem 0; }
.nolabel { display: block; width: 312px; max-width: 100%; padding: 1rem; font-size: .85rem;
           color: var(--soft); border: 1px dashed var(--line); }
.cards i { font-style: normal; font-size: .85rem; background: #e8e3d6; border-radius: .8rem;
           padding: 0 .45rem; margin-right: .2rem; }
.at { font-size: .8rem; color: var(--soft); }
.bad { color: var(--bad); font-weight: 600; }
.hits { font-size: .85rem; color: var(--soft); }
.hits::before { content: "Found: "; }
.disk { display: flex; flex-wrap: wrap; gap: 1.2rem; align-items: flex-start; }
.facts { display: grid; grid-template-columns: max-content 1fr; gap: .2rem 1rem; margin: 0;
         min-width: 0; flex: 1 1 20rem; overflow-wrap: anywhere; }
.facts dt { color: var(--soft); }
.facts dd { margin: 0; }
.listing { background: #10151c; color: #d7d7d7; padding: .8rem 1rem; border-radius: .3rem;
           overflow-x: auto; line-height: 1.25; font-size: .9rem; max-width: 100%; }
.wide { overflow-x: auto; max-width: 100%; }
table { border-collapse: collapse; background: var(--card); font-size: .9rem; }
th, td { text-align: left; padding: .25rem .6rem; border-bottom: 1px solid var(--line);
         vertical-align: top; }
td.n { text-align: right; font-variant-numeric: tabular-nums; }
.files code { font-size: .8rem; }
.files td, .files th { white-space: nowrap; }
.copies li { margin: .2rem 0; }
.group { margin-bottom: .8rem; }
main code { overflow-wrap: anywhere; }
@media print {
  body { background: #fff; padding: 0; font-size: 10pt; }
  #find, header p:first-child { display: none; }
  a { color: inherit; text-decoration: none; }
  .cards { grid-template-columns: repeat(auto-fill, 3.5in); gap: .15in; }
  .cards > li { break-inside: avoid; border-color: #999; }
  .cards img, .disk img { width: 3.25in; border: none; }
  .listing { background: #fff; color: #000; border: 1px solid #999; overflow: visible;
             white-space: pre-wrap; }
  .wide { overflow: visible; }
  tr, .group { break-inside: avoid; }
}
)css";

// The index is read once, when the script runs, so search-index.js has to be loaded before it;
// entries without a card are skipped and not counted. An empty box gives no words, so each card
// passes and the count is blank. A word found nowhere ends the loop for that disk and drops the
// names gathered so far. With 8 matching names a card lists 5 and then "and 3 more". Several
// keystrokes within one animation frame share one search. Changing the address with replaceState
// fires no hashchange, so typing does not search twice. An address that cannot be decoded is
// searched for as it stands.
const char kSiteScript[] = R"js(// quorvent-catalogue: the search of the collection's index.
"use strict";
(function () {
  const box = document.getElementById("q");
  const list = document.getElementById("disks");
  if (!box || !list) return;
  const shown = document.getElementById("shown");
  const index = (window.quorventIndex && window.quorventIndex.disks) || [];
  const disks = [];
  for (const entry of index) {
    const card = document.getElementById("d" + entry.i);
    if (!card) continue;
    disks.push({ card: card, text: String(entry.t).toLowerCase(), files: entry.f,
                 lower: entry.f.map(function (name) { return String(name).toLowerCase(); }),
                 hits: null });
  }
  const limit = 5;  // matching file names shown on a card

  function showHits(disk, names) {
    if (names.length === 0) {
      if (disk.hits) { disk.hits.remove(); disk.hits = null; }
      return;
    }
    if (!disk.hits) {
      disk.hits = document.createElement("p");
      disk.hits.className = "hits";
      disk.card.appendChild(disk.hits);
    }
    const more = names.length > limit ? " and " + (names.length - limit) + " more" : "";
    disk.hits.textContent = names.slice(0, limit).join(", ") + more;
  }

  // A disk is shown when each word is in its name, comments, place or tags, or in one of its
  // file names; the file names with a word in them are shown on its card.
  function search() {
    const words = box.value.toLowerCase().split(/\s+/).filter(function (w) { return w; });
    let count = 0;
    for (const disk of disks) {
      let all = true;
      const names = [];
      for (const word of words) {
        let found = disk.text.includes(word);
        for (let i = 0; i < disk.lower.length; i++) {
          if (disk.lower[i].includes(word)) {
            found = true;
            if (names.indexOf(disk.files[i]) < 0) names.push(disk.files[i]);
          }
        }
        if (!found) { all = false; break; }
      }
      disk.card.hidden = !all;
      showHits(disk, all ? names : []);
      if (all) count++;
    }
    shown.textContent = words.length ? count + " of " + disks.length + " disks" : "";
  }

  let pending = 0;
  function later() {
    if (!pending) pending = window.requestAnimationFrame(function () { pending = 0; search(); });
  }

  function fromAddress() {
    const hash = window.location.hash;
    if (hash.indexOf("#q=") !== 0) return;
    try { box.value = decodeURIComponent(hash.slice(3)); } catch (e) { box.value = hash.slice(3); }
    search();
  }

  box.addEventListener("input", function () {
    later();
    const address = box.value ? "#q=" + encodeURIComponent(box.value) : window.location.pathname;
    try { history.replaceState(null, "", address); }
    catch (e) { /* an address that cannot change leaves the search as it is */ }
  });
  box.addEventListener("keydown", function (event) {
    if (event.key === "Escape") { box.value = ""; search(); }
  });
  document.getElementById("find").addEventListener("submit", function (event) {
    event.preventDefault();
    search();
  });
  document.addEventListener("keydown", function (event) {
    if (event.key === "/" && document.activeElement !== box) {
      event.preventDefault();
      box.focus();
    }
  });
  window.addEventListener("hashchange", fromAddress);
  fromAddress();
})();
)js";

}  // namespace catalogue
