#pragma once
// A script of two XY pad cursors on a pad at 300, 0 (121 x 101 pixels, the
// panel 110 high) in mouse mode `mode`, moving half the pointer's travel
// across and (0 thousandths: the default) all of it up, with the second
// cursor, at x 0.5 on the bottom, selected. Its callback shows the second
// cursor's x and y and the first one's x in hundredths: "x 75 y 50 first 0".

#include <string>

namespace testing_support {

// The init lines that put a declared ?pad at 300, 0, 121 x 101 pixels, its
// id left in a declared $id.
inline std::string PlaceXYPad()
{
    return "$id := get_ui_id(?pad)\n"
           "set_control_par($id, $CONTROL_PAR_POS_X, 300)\n"
           "set_control_par($id, $CONTROL_PAR_POS_Y, 0)\n"
           "set_control_par($id, $CONTROL_PAR_WIDTH, 121)\n"
           "set_control_par($id, $CONTROL_PAR_HEIGHT, 101)\n";
}

inline std::string XYPadModeScript(int mode)
{
    return "on init\n"
           "declare ui_label $shown (2, 1)\n"
           "declare ui_xy ?pad[4]\n"
           "declare $id\n" +
           PlaceXYPad() + "set_control_par($id, $CONTROL_PAR_MOUSE_MODE, " +
           std::to_string(mode) +
           ")\n"
           "set_control_par($id, $CONTROL_PAR_MOUSE_BEHAVIOUR_X, 500)\n"
           "set_control_par($id, $CONTROL_PAR_MOUSE_BEHAVIOUR_Y, 0)\n"
           "set_control_par($id, $CONTROL_PAR_ACTIVE_INDEX, 2)\n"
           "?pad[2] := 0.5\n"
           "set_ui_height_px(110)\n"
           "set_text($shown, \"idle\")\n"
           "end on\n"
           "on ui_control (?pad)\n"
           "set_text($shown, \"x \" & real_to_int(?pad[2] * 100.0) & \" y \" & real_to_int(?pad[3] * 100.0) & "
           "\" first \" & real_to_int(?pad[0] * 100.0))\n"
           "end on\n";
}

} // namespace testing_support
