#pragma once

// Detection: turns the page texts of an analysed document into its entities,
// every occurrence with its rectangle when one can be found.

#include "detection/entity_types.h"
#include "document/pdf_document.h"
#include "document/records.h"

namespace celanto {

class AnonymizationOptions;
class BlacklistManager;
class EntityPatterns;
class NamesDictionaryManager;
class WhitelistManager;

// What detection reads besides the document state.
struct DetectionSources {
    const EntityPatterns& patterns;
    const AnonymizationOptions& options;
    const WhitelistManager& whitelist;
    const BlacklistManager& blacklist;
    const NamesDictionaryManager& dictionaries;
};

struct DetectionSummary {
    int pages = 0;        // page texts examined
    int entities = 0;     // entries of found_entities with an occurrence
    int occurrences = 0;  // all their occurrences
    int located = 0;      // occurrences that have a rectangle
    int flagged = 0;      // occurrences of entities flagged for anonymisation
};

// The figures of found_entities as they stand; pages is left at 0.
DetectionSummary summarise_entities(const DocumentState& state);

// Rebuilds found_entities and anonymization_flags from scratch (every new
// entity flagged true) and empties whitelist_flags and blacklist_flags.
// Pages are taken in page_texts order; each goes through the pattern pass,
// the first-name and surname word pass, the company pass and the blacklist
// pass. The blacklist pass finds every entry of the blacklist (a word or a
// phrase) as whole words, whatever their case and the white space between
// them, the longest entry first where entries overlap; the whitelist does not
// apply to it, and a span another pass found keeps that entity too.
//
// document is the open PDF, read for text-layer pages (and for the
// text-search fallback on scanned pages); with no document those occurrences
// get no rectangle.
//
// A page whose words or text cannot be read counts as a page without words;
// a failing text search throws PdfError and ends the run, leaving the
// entities of the pages before it in the state. The caller refreshes the
// tree and the statistics afterwards.
//
// Synchronous, called on the user-interface thread. Inside, pages are read
// on up to four threads (the document lock orders their use of the PDF) and
// the sources are only read, from those threads: nothing may change them
// until the call returns.
DetectionSummary identify_entities(DocumentState& state, PdfDocument* document, const DetectionSources& sources);

}  // namespace celanto
