// The records tree: records/{collection}/collection.yml and the records of
// each collection as {collection}_items.csv.
#include "dump/csv.hpp"
#include "dump/fsutil.hpp"
#include "dump/steps.hpp"
#include "dump/yaml.hpp"
#include "platform/paths.hpp"
#include "support/text.hpp"

namespace parlora::dump {
namespace {

using client::Collection;
using yaml::Node;

// WriteCSV takes a vector of strings, so the array is converted once and shared by all
// collections.
const std::vector<std::string> kPreferredColumns(std::begin(kRecordColumns), std::end(kRecordColumns));

// The trimmed name, or "collection" when it is absent or blank.
std::string collectionName(const Collection& col) {
  if (col.Name && !text::isBlank(*col.Name)) return std::string(text::trimSpace(*col.Name));
  return "collection";
}

Node collectionNode(const Collection& col) {
  // Stays empty when the field is absent, which writes [] and keeps the key in the file.
  yaml::Sequence sortable;
  if (col.SortableFields) {
    for (const std::string& f : *col.SortableFields) sortable.push_back(Node::text(f));
  }
  return Node::mapping({
      {"date_created", Node::optText(col.DateCreated)},
      {"date_updated", Node::optText(col.DateUpdated)},
      {"description", Node::optText(col.Description)},
      {"id", Node::text(col.ID)},
      {"name", Node::optText(col.Name)},
      {"schema", col.Schema ? Node::fromJSON(json::Value(*col.Schema)) : Node::mapping({})},
      {"sortable_fields", Node::sequence(std::move(sortable))},
      {"status", Node::optText(col.Status)},
  });
}

std::string truncationWarning(std::string_view what) {
  return std::string(what) + " returned " + std::to_string(kExportPageSize) +
         " items (REST max); export may be truncated";
}

// One collection's folder: collection.yml, then its records as CSV.
Status dumpCollection(client::Client& c, const std::string& recordsDir, const Collection& col,
                      std::vector<std::string>& warnings) {
  const std::string name = collectionName(col);
  // Collections may share a name: two called Orders get the folders Orders and Orders_2.
  PARLORA_TRY_ASSIGN(auto dir, UniqueDir(recordsDir, name));
  // Written before the records are requested, so it stays on disk if that request fails.
  PARLORA_TRY(WriteFile(platform::joinPath(dir, "collection.yml"), yaml::WriteYAML(collectionNode(col))));

  PARLORA_TRY_ASSIGN(auto records, c.ListCollectionRecords(col.ID, kExportPageSize));
  // A full page cannot be told from a cut one: exactly 100 records give the warning even if there
  // are no more, 99 give none.
  if (static_cast<int64_t>(records.size()) >= kExportPageSize) {
    warnings.push_back(truncationWarning("records for collection " + text::quote(name)));
  }
  // The file name comes from the collection's name, not from the numbered folder, so Orders_2 also
  // holds Orders_items.csv. SanitizeName gives at most 227 bytes, and the 10 of the suffix keep
  // the whole within 255.
  return WriteFile(platform::joinPath(dir, SanitizeName(name) + "_items.csv"), WriteCSV(records, kPreferredColumns));
}

}  // namespace

parlora::Result<std::vector<std::string>> dumpRecords(client::Client& c, const std::string& root,
                                                      const ProgressFn& progress) {
  constexpr std::string_view kStep = "records";
  report(progress, kStep, "fetching collections");
  PARLORA_TRY_ASSIGN(auto collections, c.ListCollections(kExportPageSize));
  std::vector<std::string> warnings;
  if (static_cast<int64_t>(collections.size()) >= kExportPageSize) {
    warnings.push_back(truncationWarning("collections list"));
  }
  const std::string recordsDir = platform::joinPath(root, "records");
  // Made before the loop, so an account without collections still gets an empty records folder.
  PARLORA_TRY(makeDirAll(recordsDir));
  size_t index = 0;
  for (const Collection& col : collections) {
    report(progress, kStep, "collection", ++index, collections.size(), collectionName(col));
    // Each call appends to the same `warnings`, so they follow collection order, after the one
    // about the list itself. The first collection that fails ends the step, and later ones are not
    // tried.
    PARLORA_TRY(dumpCollection(c, recordsDir, col, warnings));
  }
  return warnings;
}

}  // namespace parlora::dump
