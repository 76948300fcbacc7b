#include "scrivo-common/data/Json.h"

#include "scrivo-common/data/BlobObject.h"
#include "scrivo-common/data/EnumObject.h"
#include "scrivo-common/data/ScalarObject.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VariantObject.h"
#include "scrivo-common/data/VectorObject.h"

#include "gp/Base64.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace ov::scrivo::data {

using nlohmann::json;

namespace {

[[noreturn]] void tooDeep()
{
    throw std::runtime_error(fmt::format("json nesting too deep, limit is {}", kMaxJsonDepth));
}

// The document model's own parser with a depth count in front of it.
class BoundedSax {
public:
    explicit BoundedSax(json& result) : builder_(result) {}

    bool null() { return builder_.null(); }
    bool boolean(bool value) { return builder_.boolean(value); }
    bool number_integer(json::number_integer_t value) { return builder_.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return builder_.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) { return builder_.number_float(value, text); }
    bool string(json::string_t& value) { return builder_.string(value); }
    bool binary(json::binary_t& value) { return builder_.binary(value); }
    bool start_object(std::size_t count)
    {
        enter();
        return builder_.start_object(count);
    }
    bool key(json::string_t& value) { return builder_.key(value); }
    bool end_object()
    {
        --depth_;
        return builder_.end_object();
    }
    bool start_array(std::size_t count)
    {
        enter();
        return builder_.start_array(count);
    }
    bool end_array()
    {
        --depth_;
        return builder_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error)
    {
        return builder_.parse_error(position, token, error);
    }

private:
    void enter()
    {
        if (++depth_ > kMaxJsonDepth)
            tooDeep();
    }

    nlohmann::detail::json_sax_dom_parser<json> builder_;
    int depth_ = 0;
};

[[noreturn]] void notANumber(const json& value)
{
    throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
}

std::string numberText(const json& value)
{
    return value.is_number_float() ? fmt::format("{}", value.get<double>()) : value.dump();
}

[[noreturn]] void outOfRange(const Object& object, const json& value)
{
    throw std::runtime_error(fmt::format("invalid type, expected {}, got {}", describeType(object.type()), numberText(value)));
}

// A finite float truncated toward zero, when it lies in [low, high).
bool truncatedInto(double number, double low, double high, double& truncated)
{
    if (!std::isfinite(number))
        return false;
    truncated = std::trunc(number);
    return truncated >= low && truncated < high;
}

long long readInt(const Object& object, const json& value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<long long>();
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > uint64_t(std::numeric_limits<long long>::max()))
            outOfRange(object, value);
        return value.get<long long>();
    }
    if (!value.is_number_float())
        notANumber(value);
    double truncated = 0;
    if (!truncatedInto(value.get<double>(), -9223372036854775808.0, 9223372036854775808.0, truncated))
        outOfRange(object, value);
    return static_cast<long long>(truncated);
}

double readReal(const RealObject& object, const json& value)
{
    if (!value.is_number())
        notANumber(value);
    const double number = value.get<double>();
    if (std::isnan(number))
        outOfRange(object, value);
    // An infinity stands only where the type's range reaches it.
    const auto& trait = object.scalarType()->trait();
    if (std::isinf(number) && (trait == nullptr || !trait->validate(number)))
        outOfRange(object, value);
    return number;
}

uint32_t readEnumPosition(const Object& object, const json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned() || value.is_number_integer()) {
        if (value.is_number_integer() && !value.is_number_unsigned() && value.get<long long>() < 0)
            outOfRange(object, value);
        if (value.get<uint64_t>() > std::numeric_limits<uint32_t>::max())
            outOfRange(object, value);
        return value.get<uint32_t>();
    }
    if (!value.is_number_float())
        notANumber(value);
    double truncated = 0;
    if (!truncatedInto(value.get<double>(), 0.0, 4294967296.0, truncated))
        outOfRange(object, value);
    return static_cast<uint32_t>(truncated);
}

uint64_t readVariantIndex(const json& value)
{
    const auto found = value.find("index");
    if (found == value.end())
        return std::numeric_limits<uint64_t>::max();
    if (found->is_number_unsigned())
        return found->get<uint64_t>();
    if (found->is_number_integer() && found->get<long long>() >= 0)
        return found->get<uint64_t>();
    if (!found->is_number())
        notANumber(*found);
    double truncated = 0;
    if (!found->is_number_float() || !truncatedInto(found->get<double>(), 0.0, 18446744073709551616.0, truncated))
        throw std::runtime_error(fmt::format("invalid json, variant index {}", numberText(*found)));
    return static_cast<uint64_t>(truncated);
}

void assign(Object& object, const json& value, int depth);

void assignVariant(VariantObject& variant, const json& value, int depth)
{
    if (!value.is_object())
        throw json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(), &value);
    const uint64_t index = readVariantIndex(value);
    const auto& variantType = static_cast<const Variant&>(*variant.type());
    const std::shared_ptr<const Type> alternative = variantType.alternative(index);
    if (alternative == nullptr)
        throw std::runtime_error(fmt::format("type of alternative {} of {} expired", index, describeType(variantType)));
    const auto held = value.find("value");
    if (held == value.end())
        throw std::runtime_error("invalid json, variant without value");
    const std::shared_ptr<Object> object = alternative->createObject();
    assign(*object, *held, depth + 1);
    variant.setValue(object);
}

void assignStruct(StructObject& structure, const json& value, int depth)
{
    if (!value.is_object())
        throw std::runtime_error(fmt::format("invalid json, expected object, got {}", value.type_name()));
    for (const auto& [name, member] : value.items())
        assign(*structure.get(name), member, depth + 1);
}

void assignVector(VectorObject& vector, const json& value, int depth)
{
    if (!value.is_array())
        throw std::runtime_error(fmt::format("invalid json, expected array, got {}", value.type_name()));
    vector.resize(value.size());
    // Each element is made, filled and then set, so that the vector's checks
    // see it whole (the control ids of a view are kept unique there).
    for (size_t i = 0; i < value.size(); ++i) {
        const std::shared_ptr<Object> element = vector.elementType()->createObject();
        assign(*element, value[i], depth + 1);
        vector.set(i, element);
    }
}

void assignLeaf(Object& object, const json& value)
{
    switch (object.type()->tag()) {
    case TypeTag::Bool: static_cast<BoolObject&>(object).storeUnchecked(value.get<bool>()); break;
    case TypeTag::Int: static_cast<IntObject&>(object).storeUnchecked(readInt(object, value)); break;
    case TypeTag::Real: {
        auto& real = static_cast<RealObject&>(object);
        real.storeUnchecked(readReal(real, value));
        break;
    }
    case TypeTag::String: static_cast<StringObject&>(object).storeUnchecked(value.get<std::string>()); break;
    case TypeTag::Enum: static_cast<EnumObject&>(object).setValue(readEnumPosition(object, value)); break;
    case TypeTag::Blob:
        if (!value.is_string())
            throw std::runtime_error("invalid json (not a string)");
        static_cast<BlobObject&>(object).setData(OV::GP::decodeBase64(value.get_ref<const std::string&>()));
        break;
    default: throw std::runtime_error(fmt::format("invalid type, no json form for {}", describeType(object.type())));
    }
}

void assign(Object& object, const json& value, int depth)
{
    if (depth > kMaxJsonDepth)
        tooDeep();
    if (value.is_null())
        return;
    // The library's own errors are wrapped once, by the innermost call.
    try {
        switch (object.type()->tag()) {
        case TypeTag::Variant: assignVariant(static_cast<VariantObject&>(object), value, depth); return;
        case TypeTag::Struct: assignStruct(static_cast<StructObject&>(object), value, depth); return;
        case TypeTag::Vector: assignVector(static_cast<VectorObject&>(object), value, depth); return;
        default: assignLeaf(object, value); return;
        }
    } catch (const json::exception& error) {
        throw std::runtime_error(fmt::format("json exception '{}'", error.what()));
    }
}

// A number of the envelope, whole: a boolean is 0 or 1.
uint64_t envelopeNumber(const json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    if (value.is_number_integer())
        return value.get<long long>() < 0 ? std::numeric_limits<uint64_t>::max() : value.get<uint64_t>();
    if (!value.is_number_float())
        notANumber(value);
    double truncated = 0;
    if (!truncatedInto(value.get<double>(), 0.0, 18446744073709551616.0, truncated))
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(truncated);
}

std::string envelopeNumberText(const json& value)
{
    return value.is_boolean() ? fmt::format("{}", envelopeNumber(value)) : numberText(value);
}

} // namespace

json toJson(const Object& object)
{
    switch (object.type()->tag()) {
    case TypeTag::Bool: return static_cast<const BoolObject&>(object).value();
    case TypeTag::Int: return static_cast<const IntObject&>(object).value();
    case TypeTag::Real: return static_cast<const RealObject&>(object).value();
    case TypeTag::String: return static_cast<const StringObject&>(object).value();
    case TypeTag::Enum: return static_cast<const EnumObject&>(object).value();
    case TypeTag::Blob: {
        const std::vector<uint8_t>& data = static_cast<const BlobObject&>(object).data();
        return OV::GP::encodeBase64(data.data(), data.size());
    }
    case TypeTag::Variant: {
        const auto& variant = static_cast<const VariantObject&>(object);
        const std::optional<uint64_t> index = variant.alternativeIndex();
        if (variant.value() == nullptr || !index)
            return nullptr;
        return json{{"index", *index}, {"value", toJson(*variant.value())}};
    }
    case TypeTag::Struct: {
        const auto& structure = static_cast<const StructObject&>(object);
        json result;
        for (uint64_t position = 0; position < structure.structType()->fieldCount(); ++position)
            if (const std::shared_ptr<Object> value = structure.find(position))
                result[structure.structType()->field(position).name()] = toJson(*value);
        return result;
    }
    case TypeTag::Vector: {
        json result;
        for (const std::shared_ptr<Object>& element : static_cast<const VectorObject&>(object).elements())
            result.push_back(toJson(*element));
        return result;
    }
    default: throw std::runtime_error(fmt::format("invalid type, no json form for {}", describeType(object.type())));
    }
}

void assignFromJson(Object& object, const json& value)
{
    assign(object, value, 0);
}

std::shared_ptr<Object> fromJson(const std::shared_ptr<const Type>& type, const json& value)
{
    std::shared_ptr<Object> object = type->createObject();
    assignFromJson(*object, value);
    return object;
}

VersionedObject readVersionedJson(const std::shared_ptr<const Type>& type, const json& document)
{
    const json& formatVersion = document.at("formatVersion");
    if (envelopeNumber(formatVersion) != 0)
        throw std::runtime_error(
            fmt::format("invalid format version, expected {}, got {}", 0, envelopeNumberText(formatVersion)));
    const json& typeInfo = document.at("type");
    const json& version = typeInfo.at("version");
    const std::string name = typeInfo.at("name").get<std::string>();
    if (envelopeNumber(version) != type->version())
        throw std::runtime_error(
            fmt::format("Invalid version, expected {}, got {}", type->version(), envelopeNumberText(version)));
    if (name != type->name())
        throw std::runtime_error(fmt::format("Invalid type, expected {}, got {}", type->name(), name));
    return VersionedObject{fromJson(type, document.at("value")), name, envelopeNumber(version)};
}

json parseJsonText(std::string_view text)
{
    json result;
    BoundedSax sax(result);
    json::sax_parse(text, &sax);
    return result;
}

json parseMessagePack(const std::vector<uint8_t>& bytes)
{
    json result;
    BoundedSax sax(result);
    json::sax_parse(bytes, &sax, json::input_format_t::msgpack, true);
    return result;
}

} // namespace ov::scrivo::data
