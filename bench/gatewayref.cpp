/* The reference for a drive behind a Modbus TCP gateway: a bare libmodbus
 * client making the transactions of the tool's read (one read of the 32
 * registers) or load --verify (that read, 24 single writes of what it read,
 * as many as a download makes, then the read that verifies them), on one
 * connection, with a generous timeout.
 *   gatewayref HOST PORT UNIT read|load
 * Prints "elapsed_ms T" for the transactions alone, "failed" on an error. */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <modbus.h>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: gatewayref HOST PORT UNIT read|load\n");
        return 2;
    }
    const bool load = strcmp(argv[4], "load") == 0;
    const double t0 = now_ms();
    modbus_t *ctx = modbus_new_tcp(argv[1], atoi(argv[2]));
    if (!ctx || modbus_connect(ctx) != 0) {
        fprintf(stderr, "gatewayref: cannot connect: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_slave(ctx, atoi(argv[3]));
    modbus_set_response_timeout(ctx, 2, 0);
    uint16_t regs[32];
    bool ok = modbus_read_registers(ctx, 0x8000, 32, regs) == 32;
    /* Words 1 to 27 but three live values: 24 writes. */
    for (int k = 1; ok && load && k <= 27; ++k) {
        if (k == 8 || k == 9 || k == 11)
            continue;
        ok = modbus_write_register(ctx, 0x8000 + k, regs[k]) == 1;
    }
    if (ok && load)
        ok = modbus_read_registers(ctx, 0x8000, 32, regs) == 32;
    const double elapsed = now_ms() - t0;
    modbus_close(ctx);
    modbus_free(ctx);
    if (!ok) {
        printf("failed\n");
        return 1;
    }
    printf("elapsed_ms %.1f\n", elapsed);
    return 0;
}
