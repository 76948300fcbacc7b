#pragma once
// What the data-model tests share: the message of a thrown error, and a small
// schema of a knob with a range and a list of points.

#include "scrivo-common/data/Interval.h"
#include "scrivo-common/data/StructObject.h"
#include "scrivo-common/data/VariantObject.h"
#include "scrivo-common/data/VectorObject.h"

#include <stdexcept>
#include <string>

namespace data_test_support {

using namespace ov::scrivo::data;

// The text of what `run` throws as a std::exception; empty when it does not.
template <class Run>
std::string thrown(Run&& run)
{
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

template <class T>
std::shared_ptr<T> make(const std::shared_ptr<const Type>& type)
{
    return std::dynamic_pointer_cast<T>(type->createObject());
}

// Knob {name: String, default/min/max: Int 0..127 with a range over them,
// points: Vector of Int at most 4, v: Variant of Point}; Point {x: Int}.
struct KnobSchema {
    std::shared_ptr<StringScalar> text = std::make_shared<StringScalar>(TypeInfo{"Text"});
    std::shared_ptr<IntScalar> midi = std::make_shared<IntScalar>(
        TypeInfo{"Midi"}, std::make_shared<traits::Interval<IntScalar>>(64, 0, 127));
    std::shared_ptr<IntScalar> number = std::make_shared<IntScalar>(TypeInfo{"Number"});
    std::shared_ptr<Vector> points = std::make_shared<Vector>(TypeInfo{"Points"}, number,
                                                              std::make_shared<MinMaxVectorSize>(0, 4));
    std::shared_ptr<Struct> point =
        std::make_shared<Struct>(TypeInfo{"Point"}, std::vector<StructField>{StructField("x", number)});
    std::shared_ptr<Variant> shape = std::make_shared<Variant>(TypeInfo{"Shape"}, std::vector<std::shared_ptr<const Type>>{point});
    std::shared_ptr<Struct> knob = std::make_shared<Struct>(
        TypeInfo{"Knob"},
        std::vector<StructField>{StructField("name", text), StructField("default", midi), StructField("min", midi),
                                 StructField("max", midi), StructField("points", points), StructField("v", shape)},
        std::make_shared<StructRange<IntScalar>>("default", "min", "max"));
};

} // namespace data_test_support
