//! The core's files, as a fixed number of translation units.
//!
//! The count never depends on the machine: the proc macro is then the same
//! bytes at any job count, and `NUM_JOBS` limits only how many compile at once.

/// How many units the files compile as. At opt-level 0 each unit compiles
/// every inline function of the headers it uses again, so one unit is the
/// least work (0.21 s here) and two cost 0.06 s more in all but finish in
/// 0.14 s side by side; more units finish no sooner.
pub const UNITS: usize = 2;

/// The text of each unit, `#include "FILE"` lines, from the files (size and
/// path relative to `src`): each file to the unit with the fewest bytes so
/// far, largest first, since the slowest unit sets the time.
pub fn split(mut files: Vec<(u64, String)>) -> Vec<String> {
    // Largest first, ties by name: the same files give the same units.
    files.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(&b.1)));
    let mut units = vec![(0u64, String::new()); UNITS];
    for (size, file) in files {
        let mut lightest = 0;
        for (at, unit) in units.iter().enumerate() {
            if unit.0 < units[lightest].0 {
                lightest = at;
            }
        }
        units[lightest].0 += size;
        units[lightest].1 += &format!("#include \"{}\"\n", file);
    }
    let mut texts = Vec::new();
    for (_, text) in units {
        if !text.is_empty() {
            texts.push(text);
        }
    }
    texts
}
