/* Translates and renders a text with libtextalk:
 *   hello [TEXT]
 * prints the phoneme strings, then how many samples the speech takes. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <textalk.h>

static int print_text(void *user, const char *bytes, size_t length)
{
    (void)user;
    /* A short write returns 1, which stops the translation with TEXTALK_ERROR_STOPPED. */
    return fwrite(bytes, 1, length, stdout) == length ? 0 : 1;
}

/* Rendering arrives in pieces, so each call adds to the total that `user` points to; main must
   zero it first. */
static int count_samples(void *user, const int16_t *samples, size_t count)
{
    (void)samples;
    *(size_t *)user += count;
    return 0;
}

int main(int argc, char **argv)
{
    const char *text = argc > 1 ? argv[1] : "Hello world, it is 5 o'clock.\n";
    textalk_handle *t;
    int status = textalk_new(&t);
    /* Each step runs only while status is still TEXTALK_OK, so the first failure is the one
       reported. */
    if (status == TEXTALK_OK)
        status = textalk_translate(t, text, strlen(text), print_text, NULL);
    size_t samples = 0;
    if (status == TEXTALK_OK)
        status = textalk_render(t, text, strlen(text), count_samples, &samples);
    /* Default speech has 9000 samples a second, so 13500 samples print as 1.50 seconds. */
    if (status == TEXTALK_OK)
        printf("\n%zu samples, %.2f seconds (textalk %s)\n", samples,
               (double)samples / textalk_sample_rate(t), textalk_version());
    else
        fprintf(stderr, "hello: %s\n", textalk_strerror(status));
    textalk_free(t);
    return status == TEXTALK_OK ? EXIT_SUCCESS : EXIT_FAILURE;
}
