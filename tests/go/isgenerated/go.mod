module isgenerated

go 1.19
