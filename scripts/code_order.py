"""What scripts/startup-code-order and scripts/render-code-order share: a
callgrind profile's functions of one program, the sections a function's code
lies in, and the list the release link reads (cmake: tessaro_order_code)."""

import os
import re


def own_costs(profile, program):
    """Self instructions per function of `program` in a callgrind file (with
    --demangle=no); a function the profile names with no cost counts 0."""
    real = os.path.realpath(program)
    objects, functions, costs = {}, {}, {}
    current_object, current = None, None
    with open(profile, errors="replace") as lines:
        for line in lines:
            head = re.match(r"^(c?ob|c?fn|c?fi|c?fe)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if head:
                kind, number, name = head.groups()
                table = objects if kind.endswith("ob") else functions if kind.endswith("fn") else None
                if table is not None and name is not None:
                    table[number] = name
                if kind == "ob":
                    current_object = objects.get(number)
                elif kind == "fn":
                    ours = current_object is not None and os.path.realpath(current_object) == real
                    current = re.sub(r"'\d+$", "", functions.get(number, "")) if ours else None
                    if current is not None:
                        costs.setdefault(current, 0)
                continue
            if line.startswith("calls="):
                # The next cost line is the call's inclusive cost, not this function's own.
                next(lines, None)
                continue
            if current is not None and (line[:1].isdigit() or line[:1] in "+-*"):
                fields = line.split()
                if len(fields) >= 2 and fields[1].isdigit():
                    costs[current] += int(fields[1])
    return costs


def placeable(function):
    """Static initialisers and main stay where the compiler put them: together already."""
    return re.fullmatch(r"[A-Za-z_][A-Za-z0-9_.$]*", function) is not None and function != "main" and \
        not function.startswith("_GLOBAL__sub_I_")


def sections_of(function):
    """A function's own section; a complete-object constructor or destructor is
    an alias of the base-object one and shares its section; a thunk lives in
    its target's; the cold part of a split function in an unlikely section."""
    base = re.sub(r"^_ZThn\d+_", "_Z", function)
    base = base.replace("C1E", "C2E").replace("D1E", "D2E")
    found = [".text." + function]
    if base != function:
        found.append(".text." + base)
    if base.endswith(".cold"):
        found.append(".text.unlikely." + base[: -len(".cold")])
    return found


def write_list(target, header, sections):
    """The link's list: `header` as its comment, then each section once, in order."""
    with open(target, "w") as script:
        script.write("/* " + header + " */\n")
        for section in dict.fromkeys(sections):
            script.write("*(%s)\n" % section)
