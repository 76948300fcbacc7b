// The stored text of an item inside another sampler's file ("#" and the
// converter's fields): whatever reads is written, read and written again,
// alone and as the text of a path, and survives moving against a base.

#include "FuzzHarness.h"

#include "formats/files/BPath.h"
#include "formats/patch/ConverterBridge.h"
#include "memory/BPoolString.h"

#include <string>
#include <string_view>

void fuzz::Prepare()
{
    TConvertWrapper::SetFactory(&TConvertWrapperImpl::FromPersistentText);
}

std::vector<fuzz::Seed> fuzz::Seeds()
{
    TConvertDescriptor item;
    item.p = 1;
    item.v = 0x10;
    item.t = 206; // relocatable
    item.c = 1;
    item.texts[0] = "/Library/Old Sampler/bank.akp";
    item.texts[1] = "Strings \xC3\xA9";
    const std::string full = TConvertWrapperImpl(item).GetPersistentText();
    return {{"every-field", BytesOf(full.substr(1))},
            {"the-example", BytesOf("p00000001v00000010l00000000s00000000t00000000f00000000h0c1r0")},
            {"a-length-past-the-end", BytesOf("t000000ceP9999abc")}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<TConvertWrapper> item;
    {
        fuzz::AllocationBound bound(size, 4, 4096);
        item = TConvertWrapperImpl::FromPersistentText(text);
    }
    if (item == nullptr)
        return 0;
    const std::string once = item->GetPersistentText();
    fuzz::Require(once.size() > 1 && once[0] == '#', "the stored text starts with its mark");
    const auto again = TConvertWrapperImpl::FromPersistentText(std::string_view(once).substr(1));
    fuzz::Require(again != nullptr && again->IsEqual(*item, false), "the stored text reads back as the same item");
    fuzz::Require(again->GetPersistentText() == once, "write-read-write gives the same text");

    // As a path's stored text, copied with the path.
    if (once.find('\0') == std::string::npos) {
        BPath path;
        fuzz::Require(path.SetFromPersistentText(once.c_str()), "a path reads the item's text");
        const BPath copy = path;
        fuzz::Require(copy.GetConverter() != nullptr && copy.GetConverter()->IsEqual(*item, false),
                      "a copied path keeps the item");
        fuzz::Require(std::string(copy.GetPersistentText().c_str()) == once, "the path writes the item's text");
    }

    // Moving against a base rewrites only the file the item lies in.
    BPath base;
    base.AddElement("", kPathRoot);
    base.AddElement("Library", kPathFolder);
    std::unique_ptr<TConvertWrapper> moved = item->Clone();
    moved->MakeRelative(base);
    moved->MakeAbsolute(base);
    moved->Normalize();
    const auto* before = item->GetDescriptor();
    const auto* after = moved->GetDescriptor();
    fuzz::Require(before != nullptr && after != nullptr && after->t == before->t && after->texts[1] == before->texts[1],
                  "moving keeps the item's kind and name");
    return 0;
}
