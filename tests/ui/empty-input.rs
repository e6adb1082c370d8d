use all_tuples::all_tuples;

all_tuples!();

fn main() {}
