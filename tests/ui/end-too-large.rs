use all_tuples::all_tuples;

// About 25 million identifiers: over the expansion's size limit.
all_tuples!(m, 0, 5000, T);

fn main() {}
