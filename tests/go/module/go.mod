module vt

go 1.19
