#pragma once
// The host's persistence, for the tests: a tree written as text, one line per
// module, property and connection, and read back through the factories. The
// text is also the canonical dump two trees are compared by: list order, type
// ids, property values by set and id (pin indices among them) and
// connection words. Modules are named by their place in their structure.
//
//   <depth> module <type id>
//   <depth> prop <set> <id> i <integer> | f <hex double> | t <length> <bytes>
//   <depth> conn <place> <input pin> <source place> <output pin> <flag word>
//
// Set 0 is the module's own template set, 1 a macro's instance set. A read
// goes first into a scratch root, so a failed one leaves the target as it was.

#include "TestStructures.h"

#include "dsp/structure/factories/ModuleClasses.h"

#include <cstdlib>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

namespace structure_testing {

namespace text_detail {

inline std::vector<PropertyTemplateSet*> setsOf(Module& module)
{
    std::vector<PropertyTemplateSet*> sets{&module.propertyTemplates()};
    if (auto* macro = dynamic_cast<MacroBase*>(&module))
        sets.push_back(&macro->instanceTemplates());
    return sets;
}

// In registration order: groups first to last, each group's oldest template first.
template <class Visit>
void forEachTemplate(const PropertyTemplateSet& set, Visit visit)
{
    for (const PropertyGroup* group = set.firstGroup(); group != nullptr; group = group->listNext())
        for (const PropertyTemplate* at = group->lastTemplate(); at != nullptr; at = at->listPrevious())
            visit(PropertyRef{&set, group, at});
}

// What the reader can write back: an editable description, anything else
// not read-only, and a pin's index (read-only while it is inserted).
inline bool travels(Module& module, const PropertyRef& ref)
{
    const ValueType type = module.valueType(ref);
    if (type != ValueType::kInteger && type != ValueType::kFloat && type != ValueType::kText)
        return false;
    const uint32_t flags = module.propertyFlags(ref);
    const uint32_t id = ref.propertyTemplate->id();
    if (id == kDescriptionPropertyId)
        return (flags & 2u) != 0;
    return (flags & 8u) == 0 || id == kPinIdPropertyId;
}

inline std::vector<Module*> modulesOf(const Structure& structure)
{
    std::vector<Module*> all;
    for (Module* at = structure.nextModule(nullptr); at != nullptr; at = structure.nextModule(at))
        all.push_back(at);
    return all;
}

inline void write(const Structure& structure, std::ostream& out, int depth)
{
    const std::vector<Module*> modules = modulesOf(structure);
    for (Module* module : modules) {
        out << depth << " module " << module->typeId() << "\n";
        const std::vector<PropertyTemplateSet*> sets = setsOf(*module);
        for (size_t s = 0; s < sets.size(); ++s)
            forEachTemplate(*sets[s], [&](const PropertyRef& ref) {
                if (!travels(*module, ref))
                    return;
                out << depth << " prop " << s << " " << ref.propertyTemplate->id() << " ";
                switch (module->valueType(ref)) {
                case ValueType::kInteger: out << "i " << module->integerValue(ref); break;
                case ValueType::kFloat: out << "f " << std::hexfloat << module->floatValue(ref) << std::defaultfloat; break;
                default: {
                    const std::string text = module->textValue(ref);
                    out << "t " << text.size() << " " << text;
                    break;
                }
                }
                out << "\n";
            });
        if (module->ownsStructure())
            write(*module->innerStructure(), out, depth + 1);
    }
    for (size_t place = 0; place < modules.size(); ++place) {
        Module& module = *modules[place];
        for (int32_t index = 0; index < module.inputCount(); ++index) {
            const uint32_t pin = module.inputPinInfo(index).pinId;
            const InputRecord* record = module.inputRecord(pin);
            if (record == nullptr || !record->isLive())
                continue;
            size_t source = 0;
            while (source < modules.size() && modules[source] != record->source)
                ++source;
            out << depth << " conn " << place << " " << pin << " " << source << " " << record->outputPinId() << " "
                << (record->word & kConnectionFlag) << "\n";
        }
    }
}

class Reader {
public:
    explicit Reader(const std::string& text) : in_(text) { advance(); }

    bool read(Structure& root, std::string& error)
    {
        const bool done = readStructure(root, 0) && (atEnd_ || fail("a line out of place"));
        for (InternalNormalModule* held : held_)
            held->releaseReference(); // their users pin them by now
        held_.clear();
        error = error_;
        return done;
    }

private:
    bool fail(const std::string& what)
    {
        if (error_.empty())
            error_ = "line " + std::to_string(lineNumber_) + ": " + what;
        return false;
    }

    void advance()
    {
        atEnd_ = !std::getline(in_, line_);
        ++lineNumber_;
        fields_.clear();
        fields_.str(line_);
        depth_ = -1;
        kind_.clear();
        if (!atEnd_)
            fields_ >> depth_ >> kind_;
    }

    bool readStructure(Structure& structure, int depth)
    {
        std::vector<Module*> modules;
        while (!atEnd_ && depth_ == depth && kind_ == "module") {
            Module* module = readModule(structure, depth);
            if (module == nullptr)
                return false;
            modules.push_back(module);
        }
        while (!atEnd_ && depth_ == depth && kind_ == "conn") {
            size_t place = 0, source = 0;
            uint32_t input = 0, output = 0, flag = 0;
            fields_ >> place >> input >> source >> output >> flag;
            if (!fields_ || place >= modules.size() || source >= modules.size())
                return fail("no such module");
            if (!modules[place]->connect(input, modules[source], output, false, false, flag))
                return fail("no such pin or a refused connection");
            advance();
        }
        return true;
    }

    Module* readModule(Structure& structure, int depth)
    {
        int32_t type = 0;
        fields_ >> type;
        ModuleFactory* factory = fields_ ? findModuleFactory(type) : nullptr;
        Module* module = factory != nullptr ? factory->createModule(nullptr, type, &structure) : nullptr;
        if (module == nullptr) {
            fail("unknown type id " + std::to_string(type));
            return nullptr;
        }
        advance();
        const std::vector<PropertyTemplateSet*> sets = setsOf(*module);
        while (!atEnd_ && depth_ == depth && kind_ == "prop") {
            if (!readProperty(*module, sets)) {
                delete module;
                return nullptr;
            }
            advance();
        }
        // An internal module is held until its users pin it; it goes in
        // now, so the lists keep the written order.
        if (InternalNormalModule* internal = Module::internalOf(module)) {
            internal->addReference();
            held_.push_back(internal);
        }
        if (!module->insert(false, false, nullptr)) {
            fail("refused insertion");
            return nullptr;
        }
        if (module->ownsStructure() && !readStructure(*module->innerStructure(), depth + 1))
            return nullptr;
        return module;
    }

    bool readProperty(Module& module, const std::vector<PropertyTemplateSet*>& sets)
    {
        size_t set = 0;
        uint32_t id = 0;
        std::string kind;
        fields_ >> set >> id >> kind;
        const PropertyRef ref = fields_ && set < sets.size() ? sets[set]->findProperty(id) : PropertyRef{};
        if (ref.propertyTemplate == nullptr)
            return fail("no such property");
        int32_t handled = 0;
        if (kind == "i") {
            int32_t value = 0;
            fields_ >> value;
            handled = fields_ ? module.setIntegerValue(ref, value, nullptr) : 0;
        } else if (kind == "f") {
            std::string value;
            fields_ >> value;
            handled = module.setFloatValue(ref, std::strtod(value.c_str(), nullptr), nullptr);
        } else if (kind == "t") {
            size_t length = 0;
            fields_ >> length;
            fields_.get();
            std::string value(length, '\0');
            fields_.read(value.data(), static_cast<std::streamsize>(length));
            TextEdit edit;
            edit.newText = copyText(value.c_str());
            handled = fields_ ? module.setTextValue(ref, edit) : 0;
        }
        return handled != 0 || fail("a refused value");
    }

    std::istringstream in_;
    std::string line_;
    std::istringstream fields_;
    int lineNumber_ = 0;
    bool atEnd_ = false;
    int depth_ = -1;
    std::string kind_;
    std::string error_;
    std::vector<InternalNormalModule*> held_;
};

} // namespace text_detail

inline std::string writeText(const Structure& structure)
{
    std::ostringstream out;
    text_detail::write(structure, out, 0);
    return out.str();
}

// Reads a whole tree into `root`; on a failure names the line and leaves it as it was.
inline bool readText(Structure& root, const std::string& text, std::string& error)
{
    {
        TestRoot scratch;
        if (!text_detail::Reader(text).read(scratch, error))
            return false;
    }
    return text_detail::Reader(text).read(root, error);
}

} // namespace structure_testing
