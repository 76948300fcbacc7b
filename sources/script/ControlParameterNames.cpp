/*
 * Maps two fixed lists of names to consecutive ids and looks names up without regard to ASCII
 * case. The arrays hold the names alone: a name's position gives its id, which Numbered works out
 * while it fills a map. Each map lives as a static inside its table function, and the public
 * look-ups pass that map and the caller's name on to the shared Lookup.
 */
#include "script/ControlParameterNames.h"

#include "platform/AsciiCase.h"

#include <array>

namespace {

// In id order: the first is 1.
constexpr std::array<std::string_view, 104> kControlParameterNames = {
    "$control_par_pos_x", "$control_par_pos_y", "$control_par_width", "$control_par_height",
    "$control_par_grid_x", "$control_par_grid_y", "$control_par_grid_height", "$control_par_grid_width",
    "$control_par_hide", "$control_par_min_value", "$control_par_max_value", "$control_par_value",
    "$control_par_default_value", "$control_par_picture", "$control_par_text", "$control_par_textline",
    "$control_par_label", "$control_par_unit", "$control_par_mouse_behaviour", "$control_par_picture_state",
    "$control_par_font_type", "$control_par_textpos_y", "$control_par_text_alignment",
    "$control_par_show_arrows", "$control_par_bg_color", "$control_par_bar_color",
    "$control_par_zero_line_color", "$control_par_help", "$control_par_automation_id",
    "$control_par_automation_name", "$control_par_key_shift", "$control_par_key_alt",
    "$control_par_key_control", "$control_par_automation_onoff", "$control_par_valuepos_y",
    "$control_par_basepath", "$control_par_file_type", "$control_par_selected_item_idx",
    "$control_par_num_items", "$control_par_dnd_file_type", "$control_par_vertical", "$control_par_range_min",
    "$control_par_range_max", "$control_par_off_color", "$control_par_on_color", "$control_par_peak_color",
    "$control_par_overload_color", "$control_par_column_width", "$control_par_mouse_behaviour_x",
    "$control_par_mouse_behaviour_y", "$control_par_mouse_mode", "$control_par_cursor_picture",
    "$control_par_active_index", "$control_par_file_path", "$control_par_filepath", "$control_par_z_layer",
    "$control_par_wave_color", "$control_par_bg_alpha", "$control_par_wave_cursor_color",
    "$control_par_slicemarkers_color", "$control_par_parallax_x", "$control_par_parallax_y",
    "$control_par_zone_id", "$control_par_wt_vis_mode", "$control_par_wf_vis_mode", "$control_par_wave_alpha",
    "$control_par_wave_end_color", "$control_par_wave_end_alpha", "$control_par_wavetable_color",
    "$control_par_wavetable_alpha", "$control_par_wavetable_end_color", "$control_par_wavetable_end_alpha",
    "$control_par_disable_text_shifting", "$control_par_dnd_accept_audio", "$control_par_dnd_accept_midi",
    "$control_par_dnd_accept_array", "$control_par_receive_drag_events", "$control_par_font_on_type",
    "$control_par_font_hover_off_type", "$control_par_font_hover_on_type", "$control_par_font_pressed_off_type",
    "$control_par_font_pressed_on_type", "$control_par_parent_panel", "$control_par_is_pixel_mode",
    "$control_par_hidden", "$control_par_name", "$control_par_item_text", "$control_par_item_value",
    "$control_par_item_visible", "$control_par_panel_id", "$control_par_display_ratio",
    "$control_par_table_range", "$control_par_group_idx", "$control_par_slot_idx", "$control_par_bus_idx",
    "$control_par_channel_idx", "$control_par_flags", "$control_par_playcursor",
    "$control_par_midi_drag_start_note", "$control_par_mode", "$control_par_wave_cursor_alpha",
    "$control_par_wave_cursor_end_color", "$control_par_wave_cursor_end_alpha",
    "$control_par_midi_export_area_idx",
};

// The order is the numbering, here as in the array above: a name put in the middle moves the id of
// every later one. The declared size must equal the count of names, or the spare empty views would
// enter the table as an empty name.
constexpr std::array<std::string_view, 7> kInstrumentElementNames = {
    "$inst_icon_id",        "$inst_wallpaper_id",   "$inst_lib_copyright_id", "$inst_lib_description_id",
    "$inst_lib_pic_one_id", "$inst_lib_pic_two_id", "$inst_perfview_id",
};
constexpr int32_t kFirstInstrumentElementId = 16385;

// Gives names[i] the id first + i: with first 16385, "$inst_lib_copyright_id" at index 2 gets
// 16387. Names must be written in lower case, as they become keys unchanged.
template <size_t N>
NameIdTable Numbered(const std::array<std::string_view, N>& names, int32_t first)
{
    NameIdTable table;
    // emplace leaves an existing key alone, so a repeated name would keep its earlier id and the
    // later id would have no name.
    for (size_t i = 0; i < N; ++i)
        table.emplace(names[i], first + static_cast<int32_t>(i));
    return table;
}

std::optional<int32_t> Lookup(const NameIdTable& table, std::string_view name)
{
    // Only the name asked for is folded: "$CONTROL_PAR_POS_Y" is searched as "$control_par_pos_y"
    // and gives 2.
    const auto found = table.find(platform::toLowerASCII(name));
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

} // namespace

const NameIdTable& ControlParameterIdTable()
{
    // Initialisation of a local static runs once even when several threads make the first call,
    // and the others wait for it.
    static const NameIdTable table = Numbered(kControlParameterNames, 1);
    return table;
}

const NameIdTable& InstrumentElementIdTable()
{
    static const NameIdTable table = Numbered(kInstrumentElementNames, kFirstInstrumentElementId);
    return table;
}

std::optional<int32_t> LookupControlParameterId(std::string_view name)
{
    return Lookup(ControlParameterIdTable(), name);
}

// Searches the instrument table alone, so a "$control_par_" name gives none here, as
// "$inst_icon_id" does in the look-up above.
std::optional<int32_t> LookupInstrumentElementId(std::string_view name)
{
    return Lookup(InstrumentElementIdTable(), name);
}
