"""nemta in tmux, read back with capture-pane as a person sees it: tmux
measures some emoji otherwise than nemta (❤️ as one cell, a skin tone as
none), and the rest of the row must stay where nemta put it: no stale cell
of the placeholder, the caret where the next letter goes, a message row
that starts at its margin in a narrow terminal."""

import os

from conftest import Tmux, base_env, signed_in

EMOJI = "ab👨‍👩‍👧c🇷🇺d👍🏽e❤️f"


def start(tmp_path, standin, nemta, cols, extra=None):
    signed_in(tmp_path, standin, nemta)
    extra = extra or {}
    env = base_env(tmp_path) | {"NEMTA_HOST": standin.url} | extra
    term = Tmux(env, tmp_path, cols=cols, rows=30)
    # tmux names its own TERM inside; one asked for is given on the line.
    term_name = f"TERM={extra['TERM']} " if "TERM" in extra else ""
    term.run(f"exec env {term_name}'{os.environ['NEMTA_BIN']}'")
    term.wait_for("Аня Смирнова")
    return term


def test_a_row_after_emoji_of_uncertain_width_is_not_shifted(tmp_path, standin, nemta):
    term = start(tmp_path, standin, nemta, 100)
    try:
        term.keys("Enter")
        term.wait_for("› Сообщение…")
        term.type(EMOJI)

        def field_line():
            return next((line for line in term.lines() if "› ab" in line), "")

        term.wait_until(lambda: field_line().rstrip().endswith("f"), "the field's text")
        field = field_line()
        assert "С" not in field and "…" not in field, field  # nothing of the placeholder
        # The caret after "f", whatever tmux made of the clusters before it:
        # nemta placed "f" itself, in the cell its own widths give.
        start_col = field.index("› ") + 2
        assert term.flag("cursor_x") == str(start_col + 14), field
        bottom = term.lines()[-2] if term.lines()[-1] == "" else term.lines()[-1]
        assert bottom.startswith(" Enter — отправить"), bottom
        term.keys("Enter")
        term.wait_for("› Сообщение…")
        # One pane at 60 columns: the message row keeps its margin.
        term.tmux("resize-window", "-t", "0", "-x", "60", "-y", "30")
        term.wait_until(lambda: not any("│" in line for line in term.lines()), "one pane")
        rows = [line for line in term.lines() if "ab👨" in line]
        assert rows and all(line.startswith("  ab") for line in rows), term.text()
        term.keys("C-c")
    finally:
        term.close()


def test_few_colours_or_none_select_in_reverse_video(tmp_path, standin, nemta):
    """Without colours (NO_COLOR) and on the Linux console, whose
    backgrounds are few, the selected chat is in reverse video; the Linux
    console's font has no emoji, so the marks are its stand-ins."""
    for env, stand_ins in (({"NO_COLOR": "1"}, False), ({"NO_COLOR": "", "TERM": "linux"}, True)):
        term = start(tmp_path, standin, nemta, 100, env)
        try:
            raw = term.tmux("capture-pane", "-p", "-e", "-t", "0").split("\n")
            selected = next(line for line in raw if "Аня Смирнова" in line)
            assert "\x1b[7m" in selected or ";7m" in selected, (env, selected)
            other = next(line for line in raw if "Мама" in line)
            assert "7m" not in other.split("│")[0], (env, other)
            text = term.text()
            assert ("♪" in text and "×" in text) == stand_ins, (env, text)
            assert ("🔔" in text) != stand_ins, (env, text)
            term.keys("C-c")
        finally:
            term.close()
