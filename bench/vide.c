/* An empty C program: what starting a process and its C library costs. */
int main(void)
{
    return 0;
}
