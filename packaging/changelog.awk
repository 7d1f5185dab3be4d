# SPDX-FileCopyrightText: 2026 The Karvosk developers
# SPDX-License-Identifier: MIT

# Writes the Debian changelog from NEWS.md: one entry for each
# "## VERSION (YYYY-MM-DD)" section, its "- " items (continued on lines
# indented by two blanks) as the entry's changes, wrapped to 78 columns.
# Anything else in a section stops the build rather than ship a changelog
# that says less than the news.
#   awk -v package=NAME -v maintainer='NAME <ADDRESS>' -f changelog.awk NEWS.md
function fail(message) {
    printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
    failed = 1
    exit 1
}
# Sakamoto's method: 0 is a Sunday.
function weekday(year, month, day,    offsets) {
    split("0 3 2 5 0 3 5 1 4 6 2 4", offsets, " ")
    if (month < 3)
        year--
    return (year + int(year / 4) - int(year / 100) + int(year / 400) + offsets[month] + day) % 7
}
function wrap(first, rest, text,    count, words, i, line, empty) {
    count = split(text, words, " ")
    line = first
    empty = 1
    for (i = 1; i <= count; i++) {
        if (!empty && length(line) + 1 + length(words[i]) > 78) {
            print line
            line = rest
            empty = 1
        }
        line = line (empty ? "" : " ") words[i]
        empty = 0
    }
    print line
}
function end_item() {
    if (item != "")
        wrap("  * ", "    ", item)
    item = ""
}
function end_entry() {
    end_item()
    if (version == "")
        return
    if (items == 0)
        fail("release " version " lists no change")
    print ""
    print " -- " maintainer "  " date
}
BEGIN {
    split("Sun Mon Tue Wed Thu Fri Sat", day_names, " ")
    split("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec", month_names, " ")
}
/^## / {
    end_entry()
    if (NF != 3 || $3 !~ /^\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/)
        fail("a release heading is \"## VERSION (YYYY-MM-DD)\"")
    version = $2
    year = substr($3, 2, 4) + 0
    month = substr($3, 7, 2) + 0
    day = substr($3, 10, 2) + 0
    if (month < 1 || month > 12 || day < 1 || day > 31)
        fail("no such date: " $3)
    date = sprintf("%s, %02d %s %04d 00:00:00 +0000", day_names[weekday(year, month, day) + 1], day,
                   month_names[month], year)
    if (entries++ > 0)
        print ""
    print package " (" version ") unstable; urgency=medium"
    print ""
    items = 0
    next
}
version == "" { next }
/^- / {
    end_item()
    item = substr($0, 3)
    items++
    next
}
/^  [^ ]/ && item != "" {
    item = item " " substr($0, 3)
    next
}
/^$/ {
    end_item()
    next
}
{ fail("a line that is neither a change nor its continuation") }
END {
    if (failed)
        exit 1
    end_entry()
    if (entries == 0)
        fail("no release")
}
