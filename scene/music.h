/*
 * Starts and stops the music, recording whether it could be opened.
 */
#pragma once

extern bool musicAvailable;

void StartMusic();
void StopMusic();
