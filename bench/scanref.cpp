/* The reference for a search: a bare libmodbus master asking each address
 * at each line setting, in the order given, one read of register 0x8000
 * with the same wait per try as the tool, until the first answer.
 *   scanref DEVICE BAUD:PARITY[,BAUD:PARITY...] FIRST LAST
 * Prints "found ADDRESS BAUD PARITY", "tries N", "elapsed_ms T". */
#include <cerrno>
#include <modbus.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* 15 bytes of request and answer at 10 or 11 bits, a drive's 20 ms and a
 * USB adapter's 16 ms: what the tool waits at a line setting. */
static int wait_ms(int baud, char parity)
{
    const int bits = parity == 'N' ? 10 : 11;
    return (15 * bits * 1000 + baud - 1) / baud + 20 + 16;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: scanref DEVICE BAUD:PARITY[,...] FIRST LAST\n");
        return 2;
    }
    const int first = atoi(argv[3]), last = atoi(argv[4]);
    char *lines = strdup(argv[2]);
    long tries = 0;
    const double t0 = now_ms();
    for (char *line = strtok(lines, ","); line; line = strtok(NULL, ",")) {
        int baud = 0;
        char parity = 'N';
        if (sscanf(line, "%d:%c", &baud, &parity) != 2)
            return 2;
        modbus_t *ctx = modbus_new_rtu(argv[1], baud, parity, 8, 1);
        if (!ctx || modbus_connect(ctx) != 0) {
            fprintf(stderr, "scanref: cannot open %s: %s\n", argv[1], modbus_strerror(errno));
            return 3;
        }
        const int ms = wait_ms(baud, parity);
        modbus_set_response_timeout(ctx, ms / 1000, (ms % 1000) * 1000);
        for (int a = first; a <= last; ++a) {
            uint16_t word;
            ++tries;
            modbus_set_slave(ctx, a);
            if (modbus_read_registers(ctx, 0x8000, 1, &word) == 1) {
                printf("found %d %d %c\ntries %ld\nelapsed_ms %.0f\n", a, baud, parity, tries, now_ms() - t0);
                modbus_close(ctx);
                modbus_free(ctx);
                return 0;
            }
            modbus_flush(ctx);
        }
        modbus_close(ctx);
        modbus_free(ctx);
    }
    printf("tries %ld\nelapsed_ms %.0f\n", tries, now_ms() - t0);
    return 1;
}
