use all_tuples::all_tuples;

all_tuples!(#[doc(hidden)] m, 1, 3, T);

fn main() {}
