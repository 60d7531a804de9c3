// Data collections and their records. A collection may carry a JSON Schema
// for its records' `data`; new records are checked against its `required`
// list, the `type` of each listed property and `additionalProperties: false`.
#include <algorithm>
#include <cmath>

#include "objects.hpp"
#include "routes.hpp"

namespace parlora::sandbox {

namespace {

// Lists, reads and creates collections and records in the call's state. A collection's schema is
// checked by checkSchema when the collection is created, and checkAgainstSchema later applies it
// to the `data` of each new record; both get the allowed types from typesOf. The create handlers
// finish their checks before they append, so a refused request adds nothing. Lists are sorted
// newest first and then cut to the page size.
constexpr std::string_view kCollectionMembers[] = {"name", "description", "schema", "status"};
constexpr std::string_view kRecordMembers[] = {"collection", "name", "title", "description", "data", "status"};
// hasType needs a branch for each name here except "null", which its last line handles. A name
// added here alone would be tested as null.
constexpr std::string_view kSchemaTypes[] = {"string", "number", "integer", "boolean", "object", "array", "null"};

bool hasType(const json::Value& v, std::string_view type) {
  if (type == "string") return v.isString();
  if (type == "number") return v.isNumber();
  // A number written with a zero fraction counts as an integer: 5.0 passes, 5.5 does not. The
  // isfinite test is needed because truncating infinity gives infinity again, which would pass.
  if (type == "integer") return v.isNumber() && std::isfinite(v.asDouble()) && std::trunc(v.asDouble()) == v.asDouble();
  if (type == "boolean") return v.isBool();
  if (type == "object") return v.isObject();
  if (type == "array") return v.isArray();
  return v.isNull();
}

// The type names a property schema allows ("type" as a string or a list).
std::vector<std::string> typesOf(const json::Value& property) {
  // An empty result means that the schema sets no type, and checkAgainstSchema then accepts any
  // value. List entries that are not strings are skipped: ["string", 5] gives just "string".
  std::vector<std::string> types;
  const json::Value* t = property.find("type");
  if (t && t->isString()) types.push_back(t->asString());
  if (t && t->isArray()) {
    for (const json::Value& e : t->asArray()) {
      if (e.isString()) types.push_back(e.asString());
    }
  }
  return types;
}

// Checks the parts of a schema that records are later tested against. It looks at the top level of
// `properties` and does not go into nested schemas, and other keywords are stored without being
// checked or applied.
Checked<void> checkSchema(const json::Value& schema) {
  const json::Value* type = schema.find("type");
  if (type && !(type->isString() && type->asString() == "object")) return invalid("schema.type must be \"object\"");
  const json::Value* props = schema.find("properties");
  if (props && !props->isObject()) return invalid("schema.properties must be an object");
  // Without `properties` the loop runs over an empty object, so a schema that has none is valid.
  for (const json::Member& p : props ? props->asObject() : json::Object{}) {
    if (!p.value.isObject()) return invalid("schema.properties." + p.key + " must be an object");
    for (const std::string& t : typesOf(p.value)) {
      if (std::ranges::find(kSchemaTypes, t) == std::end(kSchemaTypes)) {
        return invalid("schema.properties." + p.key + ".type has an unknown type: " + t);
      }
    }
  }
  // Only the form of the list matters here; a required name need not appear in `properties`.
  if (!optTextList(schema, "required")) {
    return invalid("schema.required must be an array of property names");
  }
  return {};
}

// Stops at the first problem, with required names tested before types. `data` must be an object,
// which createRecord makes sure of.
Checked<void> checkAgainstSchema(const json::Value& data, const json::Value& schema) {
  for (const json::Value& name : listOf(schema, "required")) {
    const json::Value* v = name.isString() ? data.find(name.asString()) : nullptr;
    // A null value counts as missing, so a required property fails on null even when its type list
    // includes "null".
    if (name.isString() && (!v || v->isNull())) {
      return invalid("data." + name.asString() + " is required by the collection's schema");
    }
  }
  const json::Value* props = schema.find("properties");
  const json::Value* extra = schema.find("additionalProperties");
  // Only a literal false closes the schema. An object or true under `additionalProperties` leaves
  // unknown members allowed.
  bool closed = extra && extra->isBool() && !extra->asBool();
  for (const json::Member& m : data.asObject()) {
    // With no `properties` every member is unknown, so a closed schema then accepts only empty
    // data.
    const json::Value* property = props ? props->find(m.key) : nullptr;
    if (!property) {
      if (closed) return invalid("data." + m.key + " is not a property of the collection's schema");
      continue;
    }
    std::vector<std::string> types = typesOf(*property);
    // One matching type is enough. With ["integer", "null"], an `age` of "x" gives "data.age must
    // be of type integer or null".
    if (!types.empty() && std::ranges::none_of(types, [&](const std::string& t) { return hasType(m.value, t); })) {
      std::string list;
      for (const std::string& t : types) list += (list.empty() ? "" : " or ") + t;
      return invalid("data." + m.key + " must be of type " + list);
    }
  }
  return {};
}

// Property names of the schema whose values can be ordered.
json::Value sortableFields(const json::Value* schema) {
  // Stays empty when there is no schema or no `properties` object.
  json::Array fields;
  const json::Value* props = schema ? schema->find("properties") : nullptr;
  for (const json::Member& p : props && props->isObject() ? props->asObject() : json::Object{}) {
    std::vector<std::string> types = typesOf(p.value);
    // One orderable type is enough: ["string", "null"] is listed, while "boolean" or a property
    // without a type is not.
    if (std::ranges::any_of(types, [](const std::string& t) { return t == "string" || t == "number" || t == "integer"; })) {
      fields.emplace_back(p.key);
    }
  }
  return fields;
}

// An empty `collectionId` selects the records of all collections. The count in the reply is that
// of the page after the cut.
Outcome recordsWhere(Call& c, std::string_view collectionId) {
  PARLORA_TRY_ASSIGN(auto n, pageSize(c.request));
  json::Array picked;
  for (const json::Value& r : listOf(c.state, "records")) {
    if (collectionId.empty() || textOf(r, "collection_id") == collectionId) picked.push_back(r);
  }
  picked = newestFirst(std::move(picked), "date_created");
  picked = firstN(std::move(picked), n);
  size_t count = picked.size();
  return Reply{std::move(picked), pageMeta(n, count)};
}

Outcome listCollections(Call& c) {
  PARLORA_TRY_ASSIGN(auto n, pageSize(c.request));
  json::Array picked = listOf(c.state, "collections");
  picked = newestFirst(std::move(picked), "date_created");
  picked = firstN(std::move(picked), n);
  size_t count = picked.size();
  return Reply{std::move(picked), pageMeta(n, count)};
}

Outcome getCollection(Call& c) {
  const json::Value* col = findById(listOf(c.state, "collections"), c.request.segments[2]);
  if (!col) return notFound("Collection not found");
  return Reply{*col, {}};
}

Outcome listCollectionRecords(Call& c) {
  const std::string& id = c.request.segments[2];
  // Tells an unknown collection, which is an error, from one without records, which gives an empty
  // list.
  if (!findById(listOf(c.state, "collections"), id)) return notFound("Collection not found");
  return recordsWhere(c, id);
}

Outcome createCollection(Call& c) {
  PARLORA_TRY(onlyMembers(c.body, kCollectionMembers));
  PARLORA_TRY_ASSIGN(auto name, requiredText(c.body, "name"));
  PARLORA_TRY_ASSIGN(auto description, optText(c.body, "description"));
  PARLORA_TRY_ASSIGN(auto status, optText(c.body, "status"));
  const json::Value* schema = c.body.find("schema");
  // An explicit null is treated like a missing schema, and the collection then stores an empty
  // object, which puts no limits on its records.
  if (schema && schema->isNull()) schema = nullptr;
  if (schema && !schema->isObject()) return invalid("schema must be a JSON Schema object");
  if (schema) {
    PARLORA_TRY(checkSchema(*schema));
  }
  // Read once so that both dates of the new collection are the same.
  std::string now = isoUTC(c.now);
  json::Value col = makeObject({{"id", c.newId()},
                                {"name", name},
                                {"description", description.has_value() ? json::Value(*description) : json::Value()},
                                {"schema", schema ? *schema : json::Value(json::Object{})},
                                {"sortable_fields", sortableFields(schema)},
                                {"status", status.value_or("active")},
                                {"date_created", now},
                                {"date_updated", now}});
  listOf(c.state, "collections").push_back(col);
  return Reply{col, {}, 201};
}

Outcome listRecords(Call& c) {
  const std::string* collection = c.request.param("collection");
  // An empty parameter counts as absent and lists every record, while an unknown id is an error.
  if (collection && !collection->empty() && !findById(listOf(c.state, "collections"), *collection)) {
    return notFound("Collection not found");
  }
  // The temporary string lives until recordsWhere returns, so the view that the function takes of
  // it stays valid.
  return recordsWhere(c, collection ? *collection : std::string());
}

Outcome getRecord(Call& c) {
  const json::Value* r = findById(listOf(c.state, "records"), c.request.segments[2]);
  if (!r) return notFound("Record not found");
  return Reply{*r, {}};
}

Outcome createRecord(Call& c) {
  PARLORA_TRY(onlyMembers(c.body, kRecordMembers));
  PARLORA_TRY_ASSIGN(auto collectionId, requiredText(c.body, "collection"));
  // `col` points into the state's collections. Its last use is the schema check, before the new
  // record is appended.
  const json::Value* col = findById(listOf(c.state, "collections"), collectionId);
  if (!col) return notFound("Collection not found");
  PARLORA_TRY_ASSIGN(auto name, requiredText(c.body, "name"));
  json::Value record = makeObject({{"id", c.newId()}, {"collection_id", collectionId}, {"name", name}});
  // Each of these members is set even when the body lacks it, so a record has them as null and not
  // missing.
  for (std::string_view key : {"title", "description", "status"}) {
    PARLORA_TRY_ASSIGN(auto v, optText(c.body, key));
    record.set(std::string(key), v.has_value() ? json::Value(*v) : json::Value());
  }
  // Only `status` has a default. The loop above has set it, so find() gives a member to test.
  if (record.find("status")->isNull()) record.set("status", "active");
  const json::Value* data = c.body.find("data");
  if (data && !data->isNull() && !data->isObject()) return invalid("data must be a JSON object");
  // Missing or null data becomes an empty object and is still checked, so a schema with required
  // names refuses a record sent without data.
  json::Value values = data && data->isObject() ? *data : json::Value(json::Object{});
  if (const json::Value* schema = col->find("schema"); schema && schema->isObject()) {
    PARLORA_TRY(checkAgainstSchema(values, *schema));
  }
  record.set("data", std::move(values));
  std::string now = isoUTC(c.now);
  record.set("date_created", now);
  record.set("date_updated", now);
  listOf(c.state, "records").push_back(record);
  return Reply{record, {}, 201};
}

}  // namespace

// The third field is true for the two POST routes, whose handlers read the request body, and false
// for the GET routes.
std::vector<Route> dataRoutes() {
  return {
      {"GET", {"collections"}, false, listCollections},
      {"POST", {"collections"}, true, createCollection},
      {"GET", {"collections", ":id"}, false, getCollection},
      {"GET", {"collections", ":id", "records"}, false, listCollectionRecords},
      {"GET", {"records"}, false, listRecords},
      {"POST", {"records"}, true, createRecord},
      {"GET", {"records", ":id"}, false, getRecord},
  };
}

}  // namespace parlora::sandbox
