// Decoded values as JSON, the same for the call stream and for info.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "wmfslice_host/decode.h"

namespace wmfs::convert {

using Json = nlohmann::ordered_json;

Json FieldsToJson(const std::vector<host::Field> &fields);
// One call: routine, id, code and codeValue, size, args and fields.
Json CallToJson(const host::DecodedCall &call);

} // namespace wmfs::convert
