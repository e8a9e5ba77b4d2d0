// An empty C++ program, linked as the programs are: what starting a process,
// its C library and the C++ runtime the programs are linked with costs.
int main()
{
    return 0;
}
