#pragma once
// A script of labels without pictures of their own: one cell ("plain"), two
// cells high with five lines ($tall), 40 pixels high with the text at 30
// ($low) and at 10 ($middle), aligned right and centred, one without its
// plate ($bare); a value edit and a table on their wells.

namespace testing_support {

inline constexpr const char* kLabelScript =
    "on init\n"
    "set_ui_height_px(120)\n"
    "declare ui_label $plain (1, 1)\n"
    "declare ui_label $tall (2, 2)\n"
    "declare ui_label $low (1, 1)\n"
    "declare ui_label $middle (1, 1)\n"
    "declare ui_label $right (1, 1)\n"
    "declare ui_label $centre (1, 1)\n"
    "declare ui_label $bare (1, 1)\n"
    "declare ui_value_edit $depth (0, 10, 1)\n"
    "declare ui_table %steps[4] (1, 1, 100)\n"
    "declare $id\n"
    "set_text($plain, \"plain\")\n"
    "add_text_line($tall, \"one\")\n"
    "add_text_line($tall, \"two\")\n"
    "add_text_line($tall, \"three\")\n"
    "add_text_line($tall, \"four\")\n"
    "add_text_line($tall, \"five\")\n"
    "$id := get_ui_id($low)\n"
    "set_control_par($id, $CONTROL_PAR_POS_X, 300)\n"
    "set_control_par($id, $CONTROL_PAR_POS_Y, 60)\n"
    "set_control_par($id, $CONTROL_PAR_WIDTH, 100)\n"
    "set_control_par($id, $CONTROL_PAR_HEIGHT, 40)\n"
    "set_control_par($id, $CONTROL_PAR_TEXTPOS_Y, 30)\n"
    "set_text($low, \"low\")\n"
    "$id := get_ui_id($middle)\n"
    "set_control_par($id, $CONTROL_PAR_POS_X, 410)\n"
    "set_control_par($id, $CONTROL_PAR_POS_Y, 60)\n"
    "set_control_par($id, $CONTROL_PAR_WIDTH, 100)\n"
    "set_control_par($id, $CONTROL_PAR_HEIGHT, 40)\n"
    "set_control_par($id, $CONTROL_PAR_TEXTPOS_Y, 10)\n"
    "set_text($middle, \"middle\")\n"
    "set_control_par(get_ui_id($right), $CONTROL_PAR_TEXT_ALIGNMENT, 2)\n"
    "set_text($right, \"right\")\n"
    "set_control_par(get_ui_id($centre), $CONTROL_PAR_TEXT_ALIGNMENT, 1)\n"
    "set_text($centre, \"centre\")\n"
    "set_control_par(get_ui_id($bare), $CONTROL_PAR_HIDE, $HIDE_PART_BG)\n"
    "set_text($bare, \"bare\")\n"
    "end on\n";

} // namespace testing_support
